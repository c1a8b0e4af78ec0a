#include "game/game_day.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "doorkit/door_log.h"
#include "game/game.h"
#include "game/game_files.h"
#include "platform/files/file_rewrite.h"
#include "platform/files/files.h"

namespace {

constexpr const char* PlayerLogName = "TMBLR.DAT";
constexpr const char* WinnersName = "TMBWIN.DAT";
constexpr const char* const DayFiles[] = {PlayerLogName, WinnersName};
constexpr size_t MarkerReadMax = 64;  // of TMBLR.DAY: one short line is all it holds

// A second line, "noted YYYY-MM-DD": the date on which a day line that
// starts no day (ahead of today, or not a date) was last logged, so that it
// is logged once a day, not at every run.
constexpr std::string_view NotedWord = "noted ";

// Days from 0001-01-01 of a date that exists; -1 for one that does not.
long DayNumber(int year, int month, int day) {
  static constexpr int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1) return -1;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > MonthDays[month - 1] + (month == 2 && leap ? 1 : 0)) return -1;
  const long y = year - 1;
  long days = y * 365 + y / 4 - y / 100 + y / 400;
  for (int m = 1; m < month; ++m) days += MonthDays[m - 1] + (m == 2 && leap ? 1 : 0);
  return days + day - 1;
}

// "YYYY-MM-DD" as a day number, -1 when it is not a real date.
long DayNumber(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return -1;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return -1;
  return DayNumber(std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2)));
}

struct DayMarker {
  std::string day;    // the first line
  std::string noted;  // the date of the second line, "noted ..."
};

DayMarker ParseMarker(const std::string& text) {
  DayMarker m;
  const size_t end = text.find_first_of("\r\n");
  m.day = text.substr(0, end);
  const size_t next = text.find_first_not_of("\r\n", end);
  if (next == std::string::npos) return m;
  const std::string second = text.substr(next, text.find_first_of("\r\n", next) - next);
  if (second.starts_with(NotedWord)) m.noted = second.substr(NotedWord.size());
  return m;
}

DayMarker ReadMarker(DosFile& marker) {
  char bytes[MarkerReadMax];
  size_t got = 0;
  IoCheck(FileSeek(marker, 0), DayMarkerName);
  IoCheck(FileRead(marker, bytes, sizeof bytes, got), DayMarkerName);
  return ParseMarker(std::string(bytes, got));
}

void WriteMarker(DayTurn& turn, const std::string& text) {
  IoCheck(FileSeek(turn.marker, 0), DayMarkerName);
  IoCheck(FileWrite(turn.marker, text.data(), text.size()), DayMarkerName);
  IoCheck(FileTruncate(turn.marker, text.size()), DayMarkerName);
}

// What a line of TMBLR.DAY may hold for the sysop's eyes: nothing that
// steers a terminal.
std::string Shown(std::string text) {
  for (char& c : text)
    if (uint8_t(c) < 32 || uint8_t(c) >= 127) c = '?';
  return text;
}

// Without a marked day: the day of the files' newest change, or empty when
// neither holds a record (an empty TMBLR.DAT is one a play has just made).
std::string FilesDay() {
  std::string newest;
  for (const char* name : DayFiles) {
    std::string day;
    uint64_t size = 0;
    if (FileLastChange(name, day, size) && size > 0) newest = std::max(newest, day);
  }
  return newest;
}

// One of the day's files gone; false when it was not there.
bool DeleteDayFile(const char* name) {
  if (!FileExists(name)) return false;
  const int error = FileDelete(name);
  if (error == DosError::FileNotFound) return false;  // another run was quicker
  IoCheck(error, name);
  return true;
}

// A name as the bulletin shows it: nothing in it can steer a terminal.
std::string Printable(std::string name) {
  for (char& c : name)
    if (uint8_t(c) < 32 || c == 127) c = '?';
  return name;
}

struct DayRecords {
  std::vector<BulletinWinner> winners;  // the first BulletinWinnersListed
  size_t totalWinners = 0;
  size_t plays = 0;
};

// The day's files as they stand; a record still being written is not counted.
DayRecords ReadDay() {
  DayRecords day;
  std::string changed;
  uint64_t size = 0;
  if (FileLastChange(PlayerLogName, changed, size)) day.plays = size / PlayerLogRecordSize;
  DosFile winners;
  if (FileOpen(winners, WinnersName, OpenMode::Read) == DosError::None) {
    if (FileSize(winners, size) == DosError::None) day.totalWinners = size / WinnerRecordSize;
    const size_t listed = std::min(day.totalWinners, BulletinWinnersListed);
    for (size_t n = 0; n < listed; ++n) {
      uint8_t bytes[WinnerRecordSize];
      size_t got = 0;
      if (FileRead(winners, bytes, sizeof bytes, got) != DosError::None || got < sizeof bytes) break;
      const WinnerRecord record = DecodeWinnerRecord(bytes);
      day.winners.push_back({Printable(record.Name), record.Attempt});
    }
    FileClose(winners);
  }
  return day;
}

// One of the two files, put in place whole or not at all; why, for a refusal.
int ReplaceWhole(const std::string& path, const std::string& text, std::string& why) {
  FileRewrite rewrite;
  int error = RewriteBegin(rewrite, path);
  why = rewrite.why;
  if (error == DosError::None && rewrite.inPlace) {
    // Only a new file renamed over the old keeps a reader from meeting a
    // half-written one; a directory that takes no new file cannot have that.
    RewriteAbandon(rewrite);
    error = DosError::AccessDenied;
  }
  if (error != DosError::None) return error;
  RewriteWrite(rewrite, text);
  return RewriteFinish(rewrite);
}

std::string Padded(std::string text, size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

}  // namespace

std::string DayText(const TimeOfDay& when) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", when.year, when.month, when.day);
  return text;
}

MarkedDayIs JudgeMarkedDay(const std::string& line, const TimeOfDay& today) {
  if (line.empty()) return MarkedDayIs::Unmarked;
  const long marked = DayNumber(line);
  if (marked < 0) return MarkedDayIs::NotADate;
  const long now = DayNumber(today.year, today.month, today.day);
  if (marked == now) return MarkedDayIs::Today;
  if (marked < now) return MarkedDayIs::Earlier;
  return marked == now + 1 ? MarkedDayIs::DayAhead : MarkedDayIs::FarAhead;
}

std::string MarkedDayNote(const std::string& line, MarkedDayIs judged, const std::string& today) {
  const std::string says = std::string(DayMarkerName) + " says " + Shown(line);
  switch (judged) {
    case MarkedDayIs::DayAhead:
      return says + ", a day after today here (" + today +
             "): no new day starts; every node and cron must use the same time zone";
    case MarkedDayIs::FarAhead:
      return says + ", later than today (" + today + "): no new day starts until then; if the clock was wrong, remove " +
             DayMarkerName;
    case MarkedDayIs::NotADate:
      return says + ", not a date: no new day starts; remove " + std::string(DayMarkerName) + " to start from today";
    default: break;
  }
  return {};
}

std::string ReadMarkedDay() {
  DosFile marker;
  if (FileOpen(marker, DayMarkerName, OpenMode::Read) != DosError::None) return {};
  char bytes[MarkerReadMax];
  size_t got = 0;
  const bool read = FileRead(marker, bytes, sizeof bytes, got) == DosError::None;
  FileClose(marker);
  return read ? ParseMarker(std::string(bytes, got)).day : std::string();
}

DayTurn::~DayTurn() {
  if (locked) FileUnlock(marker, 0, 0);
  if (marker.isOpen()) FileClose(marker);
}

void TakeDayTurn(DayTurn& turn) {
  IoCheck(FileOpenOrCreate(turn.marker, DayMarkerName), DayMarkerName, turn.marker);
  turn.locked = FileLock(turn.marker, 0, 0) == DosError::None;
}

void MarkDay(DayTurn& turn, const std::string& day) { WriteMarker(turn, day + "\r\n"); }

bool StartNewDayIfDue() {
  if (!Game.NewDayAuto) return false;
  const TimeOfDay now = Platform.timeOfDay();
  const std::string today = DayText(now);
  DayTurn turn;
  TakeDayTurn(turn);
  if (!turn.locked) {
    // Never two nodes deleting at once: better a day late than a play lost.
    DoorLog("new day: TMBLR.DAY is held by another program; the day is not checked this time");
    return false;
  }
  const DayMarker marked = ReadMarker(turn.marker);
  // Only a later date than the marked one starts a day: a clock set back,
  // or a node or cron in a time zone ahead, must not start one again and
  // again. A day line ahead of today, or not a date, is left as it is.
  std::string filesDay;
  switch (const MarkedDayIs judged = JudgeMarkedDay(marked.day, now)) {
    case MarkedDayIs::Unmarked:
      filesDay = FilesDay();
      if (filesDay >= today) filesDay.clear();
      break;
    case MarkedDayIs::Earlier: filesDay = marked.day; break;
    case MarkedDayIs::Today: break;
    default:
      if (marked.noted != today) {
        DoorLog("new day: " + MarkedDayNote(marked.day, judged, today));
        WriteMarker(turn, marked.day + "\r\n" + std::string(NotedWord) + today + "\r\n");
      }
      return false;
  }
  const bool due = !filesDay.empty();
  if (due) {
    DoorLog("new day: " + today + ", after " + filesDay);
    bool deleted = false;
    for (const char* name : DayFiles) {
      if (!DeleteDayFile(name)) continue;
      deleted = true;
      DoorLog(std::string("new day: deleted ") + name);
    }
    if (!deleted) DoorLog("new day: no data files to delete");
  }
  if (marked.day != today) MarkDay(turn, today);
  if (due) WriteBulletinInTurn();
  return due;
}

std::string BulletinText(const BulletinWinner* winners, size_t listed, size_t totalWinners, size_t plays,
                         const TimeOfDay& when, bool colour) {
  auto pen = [colour](const char* sequence) { return colour ? std::string(sequence) : std::string(); };
  const std::string end = "\r\n";
  const std::string title = "Tumblerock - today's safecrackers";
  std::string out = pen("\x1b[0m");
  out += pen("\x1b[1;36m") + title + end;
  out += pen("\x1b[0;36m") + std::string(title.size(), '\xCD') + end + end;
  if (totalWinners == 0) {
    out += pen("\x1b[1;31m") + "   No one has won today." + end;
  } else {
    out += pen("\x1b[0;37m") + "   " + Padded("Name", StoredNameLength + 3) + "Attempt" + end;
    for (size_t i = 0; i < listed; ++i)
      out += pen("\x1b[1;32m") + "   " + Padded(winners[i].name, StoredNameLength + 3) + pen("\x1b[1;37m") +
             "   " + std::to_string(winners[i].attempt) + end;
    if (totalWinners > listed)
      out += pen("\x1b[0;37m") + "   ... and " + std::to_string(totalWinners - listed) + " more" + end;
  }
  out += end;
  out += pen("\x1b[1;33m") + "Plays today: " + std::to_string(plays) + end;
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "Updated %s %02d:%02d", DayText(when).c_str(), when.hour, when.minute);
  out += pen("\x1b[0;37m") + stamp + end;
  return out + pen("\x1b[0m");
}

std::string WriteBulletinInTurn(std::string* why) {
  if (Game.BulletinPath.empty()) return {};
  const DayRecords day = ReadDay();
  const TimeOfDay now = Platform.timeOfDay();
  for (const bool colour : {true, false}) {
    const std::string path = Game.BulletinPath + (colour ? ".ANS" : ".ASC");
    const std::string text =
        BulletinText(day.winners.data(), day.winners.size(), day.totalWinners, day.plays, now, colour);
    std::string refused;
    if (const int error = ReplaceWhole(path, text, refused); error != DosError::None) {
      const std::string reason = DosErrorText(error);
      DoorLog("bulletin not written (" + reason + "): " + path);
      if (!refused.empty()) DoorLog(refused);
      if (why) *why = refused;
      return reason + ": " + path;
    }
  }
  return {};
}

std::string WriteBulletin() {
  if (Game.BulletinPath.empty()) return {};
  DayTurn turn;
  // Without TMBLR.DAY (its directory closed to us) the bulletin is still
  // written, only not in turn with the other nodes.
  if (FileOpenOrCreate(turn.marker, DayMarkerName) == DosError::None)
    turn.locked = FileLock(turn.marker, 0, 0) == DosError::None;
  return WriteBulletinInTurn();
}
