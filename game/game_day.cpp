#include "game/game_day.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "doorkit/door_log.h"
#include "game/game.h"
#include "game/game_files.h"
#include "platform/file_rewrite.h"
#include "platform/files.h"

namespace {

constexpr const char* PlayerLogName = "TMBLR.DAT";
constexpr const char* WinnersName = "TMBWIN.DAT";
constexpr const char* const DayFiles[] = {PlayerLogName, WinnersName};
constexpr size_t MarkerReadMax = 64;  // of TMBLR.DAY: one short line is all it holds

bool IsDay(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

std::string MarkedDay(DosFile& marker) {
  char bytes[MarkerReadMax];
  size_t got = 0;
  IoCheck(FileSeek(marker, 0), DayMarkerName);
  IoCheck(FileRead(marker, bytes, sizeof bytes, got), DayMarkerName);
  std::string line(bytes, got);
  line = line.substr(0, line.find_first_of("\r\n"));
  return line;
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

DayTurn::~DayTurn() {
  if (locked) FileUnlock(marker, 0, 0);
  if (marker.isOpen()) FileClose(marker);
}

void TakeDayTurn(DayTurn& turn) {
  IoCheck(FileOpenOrCreate(turn.marker, DayMarkerName), DayMarkerName, turn.marker);
  turn.locked = FileLock(turn.marker, 0, 0) == DosError::None;
}

void MarkDay(DayTurn& turn, const std::string& day) {
  const std::string line = day + "\r\n";
  IoCheck(FileSeek(turn.marker, 0), DayMarkerName);
  IoCheck(FileWrite(turn.marker, line.data(), line.size()), DayMarkerName);
  IoCheck(FileTruncate(turn.marker, line.size()), DayMarkerName);
}

bool StartNewDayIfDue() {
  if (!Game.NewDayAuto) return false;
  const std::string today = DayText(Platform.timeOfDay());
  DayTurn turn;
  TakeDayTurn(turn);
  if (!turn.locked) {
    // Never two nodes deleting at once: better a day late than a play lost.
    DoorLog("new day: TMBLR.DAY is held by another program; the day is not checked this time");
    return false;
  }
  const std::string marked = MarkedDay(turn.marker);
  const std::string filesDay = IsDay(marked) ? marked : FilesDay();
  const bool due = !filesDay.empty() && filesDay != today;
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
  if (marked != today) MarkDay(turn, today);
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
