// tumblerock --check: a node looked at as a play would look at it, before a
// caller finds the fault. Nothing is created or written; one line for each
// thing the sysop would want to know, marked "ok", "FAULT" (a caller would
// not be served) or "note".
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "doorkit/control_file.h"
#include "doorkit/door_log.h"
#include "doorkit/door_start.h"
#include "doorkit/drop_files.h"
#include "doorkit/session.h"
#include "game/game.h"
#include "game/game_day.h"
#include "game/game_files.h"
#include "platform/files/files.h"
#include "platform/line/caller_placement.h"
#include "platform/line/line.h"
#include "platform/platform.h"
#include "platform/process/process.h"

namespace {

// What the checks build up together: the text grows by whole lines, and served starts true and can
// only turn false, through Fault.
struct NodeReport {
  std::string text;
  bool served = true;
};

// Every line fits an 80-column terminal: a longer one goes on below its
// mark, broken at a blank, else after a '/' of a long path, else where the
// room ends. The text is the door log's (UTF-8, nothing that steers a
// terminal), one column a character.
constexpr size_t ReportWidth = 79;
// The length of each mark with its padding, so that continued lines start under the text and not
// under the mark.
constexpr size_t MarkWidth = 6;

// Prints one entry, wrapped. With a six-character mark the room is 79 - 6 = 73 characters: a text
// of 73 goes out on one line, one of 74 is broken.
void Say(NodeReport& r, const char* mark, const std::string& line) {
  std::string lead = mark;
  std::string rest = DoorLogText(line);
  for (;;) {
    // Where each character of the rest begins, while they fit.
    const size_t room = ReportWidth - lead.size();
    // Holds byte offsets of characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are passed
    // over, so a cut never splits a character. Collecting stops at room + 1 entries, which is
    // enough to know that the text is too long.
    std::vector<size_t> starts;
    for (size_t at = 0; at < rest.size() && starts.size() <= room; ++at)
      if ((uint8_t(rest[at]) & 0xC0) != 0x80) starts.push_back(at);
    if (starts.size() <= room) break;
    size_t cut = 0, skip = 0;
    // Searches backwards for the last blank that fits. Column room itself is allowed, as the blank
    // there is dropped and exactly room characters are printed. Column 0 is left out, since a cut
    // of 0 would make no progress.
    for (size_t column = room; column > 0 && cut == 0; --column)
      if (rest[starts[column]] == ' ') cut = starts[column], skip = 1;
    // Keeps the slash at the end of the upper line. Stopping above column 1 avoids a line that
    // holds nothing but a path's leading '/'.
    for (size_t column = room; column > 1 && cut == 0; --column)
      if (rest[starts[column - 1]] == '/') cut = starts[column];
    // With neither blank nor slash, the line takes exactly room characters. The cut is therefore
    // never 0, and the loop always ends.
    if (cut == 0) cut = starts[room];
    r.text += lead + rest.substr(0, cut) + '\n';
    rest = rest.substr(cut + skip);
    lead.assign(MarkWidth, ' ');
  }
  r.text += lead + rest + '\n';
}

// "1 player", "2 players".
std::string Counted(uint64_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}
void Ok(NodeReport& r, const std::string& line) { Say(r, "ok    ", line); }
void Note(NodeReport& r, const std::string& line) { Say(r, "note  ", line); }
// The one place that clears served; anything that should make the check return 1 has to be
// reported through here.
void Fault(NodeReport& r, const std::string& line) {
  Say(r, "FAULT ", line);
  r.served = false;
}

// Runs one step of a play; the start-up or run-time error that would stop
// the door there, or nothing.
std::string Trial(const std::function<void()>& step) {
  // Clears what an earlier step may have left, so that the reason read below belongs to this step
  // alone.
  Session.EndReason = DoorEndReason::None;
  Session.EndDetail.clear();
  // ProgramRun takes the step's end and comes back here, so a step that would stop the door does
  // not stop the check. What the step stored in Session or Game before that stays, and the callers
  // read it.
  ProgramRun(step);
  std::string stop;
  // The start-up error is looked at first, as its detail names the trouble; the program's end note
  // serves for run-time errors.
  if (Session.EndReason == DoorEndReason::StartupError)
    stop = "ERROR: " + Session.EndDetail;
  else if (!ProgramEndNote().empty())
    stop = ProgramEndNote();
  // Cleared again, so that a stopped trial does not leave the session looking ended to the steps
  // after it.
  Session.EndReason = DoorEndReason::None;
  Session.EndDetail.clear();
  return stop;
}

// Gives the same form as DayText, from separate numbers such as a file's date: 2026, 3, 7 becomes
// "2026-03-07".
std::string Date(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// Has to run before the other checks: the Session and Game settings it prints are the ones they go
// by, such as the BBS type, the log file and the bulletin path.
void CheckControlFileLines(NodeReport& r) {
  const ControlFileCheck check = CheckControlFile("TMBLR.CTL");
  if (!check.found) {
    Fault(r, check.trouble.empty() ? "TMBLR.CTL: missing here: run doorsetup in the door's directory"
                                   : "TMBLR.CTL: cannot be read (" + check.trouble + ")");
    return;
  }
  std::string settings = "TMBLR.CTL: BBSTYPE " + BbsTypeName(Session.BbsKind) + ", " +
                         (Session.UseFossil ? "FOSSIL path" : "INTERNAL") + ", sysop " + Session.SysopFirstName +
                         " " + Session.SysopLastName + ", MAXTIME " + std::to_string(Session.MaxTime) + ", STATUS " +
                         (Session.StatusLineOn ? "ON" : "OFF");
  if (!Session.LogFile.empty()) settings += ", LOGFILE " + Session.LogFile;
  if (Session.InactivitySeconds != 0) settings += ", INACTIVITY " + std::to_string(Session.InactivitySeconds);
  if (!Game.PrizeCommand.empty()) settings += ", PRIZECOMMAND " + Game.PrizeCommand;
  if (Game.NewDayAuto) settings += ", NEWDAY AUTO";
  if (!Game.BulletinPath.empty()) settings += ", BULLETIN " + Game.BulletinPath;
  Ok(r, settings);
  // Each bad line is a fault of its own, so the sysop sees them all in one run, after the settings
  // that were understood.
  for (const std::string& bad : check.badLines) Fault(r, bad);
}

// The drop file, and where its caller's line would be.
void CheckCaller(NodeReport& r) {
  // Without a drop file there is no caller's line to place either, so the check of this part ends
  // here.
  if (LogonWithoutDropFile(Session.BbsKind)) {
    Ok(r, "logon: " + BbsTypeName(Session.BbsKind) + ", no drop file: the name is asked at the keyboard");
    return;
  }
  // Reads the drop file with the play's own routine. On success it has filled the caller's fields
  // in Session that the lines below print and the placement is decided from; on a stop they are
  // not to be used.
  if (const std::string stop = Trial(ReadDropFile); !stop.empty()) {
    Fault(r, "drop file: " + stop);
    return;
  }
  std::string caller = "drop file: " + DropFileRealPath() + ": " + Session.UserFirstName;
  if (!Session.UserLastName.empty()) caller += " " + Session.UserLastName;
  caller += ", " + std::to_string(Session.TimeLeft) + " min left, " + (Session.AnsiEnabled ? "ANSI" : "no ANSI") +
            ", node " + std::to_string(Session.NodeNumber);
  // The handle is shown just for the two drop file types tested here, and a negative one is taken
  // as none given.
  if ((Session.BbsKind == BbsType::Door32 || Session.BbsKind == BbsType::Bbsdev) && Session.InheritedHandle >= 0)
    caller += ", handle " + std::to_string(Session.InheritedHandle);
  if (!Session.CallerCharset.empty()) caller += ", character set " + Session.CallerCharset;
  Ok(r, caller);

  const PlacementFacts facts = CallerPlacementFacts(DropFileCallerRequest());
  const CallerPlacement placement = DecideCallerPlacement(facts);
  // An error means that no placement was decided, so the caller's line and the sysop's side are
  // not reported at all.
  if (!placement.error.empty()) {
    Fault(r, "caller's line: ERROR: " + placement.error);
    return;
  }
  if (!placement.callerOnLine) {
    Ok(r, "caller's line: none, " + placement.reason);
  } else {
    const std::string line = "caller's line: COM" + std::to_string(placement.port) + " " + placement.connection +
                             " (" + placement.reason + ")";
    // Marks the settings that name something which must already exist, a descriptor or a device;
    // for these alone settingIs is consulted.
    const bool named = facts.settingKind == LineSettingKind::Descriptor || facts.settingKind == LineSettingKind::Device;
    std::string why;
    // The order matters: the text must parse before its parts are used, then a named thing must be
    // there, then a listening address must be possible. Other kinds of connection are reported as
    // they stand, without being tried.
    if (const std::string error = LineParseSpec(placement.connection).error; !error.empty())
      Fault(r, line + ": ERROR: HINGEWAY_COM" + std::to_string(placement.port) + ": " + error);
    else if (named && !facts.settingIs.usable)
      Fault(r, line + ": not there");
    else if (facts.settingKind == LineSettingKind::Listen && !LineCouldListen(LineParseSpec(placement.connection).target, why))
      Fault(r, line + ": " + why);
    else
      Ok(r, line);
  }
  Ok(r, "sysop's side: " + SysopScreenText(placement.screen) +
            (placement.screen == SysopScreen::Screen && !placement.sysopKeyboard ? ", his keys not read" : ""));
  if (!placement.note.empty()) Note(r, "caller's line: " + placement.note);
}

// Reads TMBLR.CFG as a play does, then looks at the users file it names without opening it for a
// prize.
void CheckPrize(NodeReport& r) {
  PrizeSettings settings;
  // Opening and reading are one trial, so a missing file and a word that is not a number (error
  // 106) both end up as text in stop.
  const std::string stop = Trial([&] {
    IoCheck(TextOpen(Game.PrizeConfig, "TMBLR.CFG"), "TMBLR.CFG", Game.PrizeConfig.file);
    settings = ReadPrizeSettings(Game.PrizeConfig);
  });
  // Outside the trial, because a read that stops halfway would skip a close placed inside it.
  TextClose(Game.PrizeConfig);
  if (!stop.empty()) {
    // Something else than a file in its place: /C would not replace it either.
    const std::string& why = ProgramEndWhy();
    Fault(r, "TMBLR.CFG: " + stop + ": " + (why.empty() ? "run tumblerock /C here" : why));
    return;
  }
  Ok(r, "TMBLR.CFG: a prize of " + std::to_string(settings.MinutesPrize) +
            (settings.MinutesPrize == 1 ? " minute and " : " minutes and ") +
            std::to_string(settings.FilePointsPrize) + (settings.FilePointsPrize == 1 ? " file point" : " file points"));
  if (!Game.PrizeCommand.empty()) {
    Ok(r, "users file: not used: the prize command credits the prize");
    return;
  }
  // The full path is only for the report, to show where a relative name leads; the look itself
  // uses the name as configured.
  std::string path = ResolveDosPath(settings.UsersFilePath);
  if (!path.starts_with('/')) path = FileCurrentDirectory() + "/" + path;
  // Records are 1567 bytes: a size of 3134 is reported as 2 records, while 3200 leaves 66 bytes
  // over and gives a note, which does not change the verdict.
  const FileFacts users = FileLookAt(settings.UsersFilePath);
  if (!users.found)
    Fault(r, "users file: " + path + ": missing: a winner's prize would stop the door with Runtime error 2");
  else if (users.size % UserRecordSize != 0)
    Note(r, "users file: " + path + ": " + Counted(users.size, "byte", "bytes") + ", not a whole number of " +
                std::to_string(UserRecordSize) + "-byte records");
  else
    Ok(r, "users file: " + path + ": " + Counted(users.size / UserRecordSize, "record", "records"));
}

void CheckFilesWritten(NodeReport& r) {
  // A fault, since every play opens TMBLR.DAT read-write before the session starts and stops if it
  // cannot. The door log below earns just a note.
  if (const int error = FileCouldWrite("TMBLR.DAT"); error != DosError::None)
    Fault(r, "door's directory: TMBLR.DAT cannot be written (" + DosErrorText(error) + ")");
  if (!Session.LogFile.empty()) {
    const std::string path = ResolveDosPath(Session.LogFile);
    if (const int error = FileCouldWrite(Session.LogFile, /*anyKind=*/true); error != DosError::None)
      Note(r, "door log: " + path + ": cannot be written (" + DosErrorText(error) + "): the door goes on without it");
    else
      Ok(r, "door log: " + path + ": can be written");
  }
}

// Gathers the missing names into one line. It is a note: missing screens do not make the check
// return 1.
void CheckScreenFiles(NodeReport& r) {
  std::string missing;
  for (const char* name : {"tmb.ans", "top.ans", "PLAYER.DOC", "VAULT.ANS", "WRONG.ANS", "crack.ans", "win.ans"})
    if (!FileFound(name)) missing += (missing.empty() ? "" : ", ") + std::string(name);
  if (missing.empty())
    Ok(r, "screen files: all seven here");
  else
    Note(r, "screen files: missing: " + missing);
}

void CheckGameDay(NodeReport& r) {
  const TimeOfDay now = Platform.timeOfDay();
  // A day line from the future (or no date) holds NEWDAY AUTO back.
  std::string held;
  if (Game.NewDayAuto) {
    const std::string marked = ReadMarkedDay();
    held = MarkedDayNote(marked, JudgeMarkedDay(marked, now), DayText(now));
    if (!held.empty()) Note(r, held);
  }
  const FileFacts players = FileLookAt("TMBLR.DAT");
  if (!players.found) {
    // Not a fault, as the first play creates the file.
    Ok(r, "TMBLR.DAT: none yet: nobody has played today");
    return;
  }
  const std::string written = Date(players.year, players.month, players.day);
  // Dates are compared as one number, year first: 2026-12-17 becomes 20261217, so a later date is
  // always the greater. With >= a file dated ahead of the clock also counts as today's.
  if (players.year * 10000 + players.month * 100 + players.day >= now.year * 10000 + now.month * 100 + now.day)
    Ok(r, "TMBLR.DAT: today's, " + Counted(players.size / PlayerLogRecordSize, "player", "players"));
  else if (Game.NewDayAuto && held.empty())
    Ok(r, "TMBLR.DAT: written " + written + ": NEWDAY AUTO starts today's game day at the next run");
  else if (Game.NewDayAuto)
    Note(r, "TMBLR.DAT: written " + written + ": kept while " + DayMarkerName + " holds the day back");
  else
    Note(r, "TMBLR.DAT: written " + written + ": no maintenance since " + written + ": is /M in cron?");
}

void CheckBulletin(NodeReport& r) {
  // BULLETIN is off unless set, so nothing is said about it. When it is set, both files are tried
  // separately, and a failure is a note because a play goes on without its bulletin.
  if (Game.BulletinPath.empty()) return;
  for (const char* extension : {".ANS", ".ASC"}) {
    const std::string name = Game.BulletinPath + extension;
    std::string path = ResolveDosPath(name);
    if (!path.starts_with('/')) path = FileCurrentDirectory() + "/" + path;
    if (const int error = FileCouldWrite(name); error != DosError::None)
      Note(r, "bulletin: " + path + ": cannot be written (" + DosErrorText(error) + ")");
    else
      Ok(r, "bulletin: " + path + ": can be written");
  }
}

}  // namespace

// Runs the checks in a fixed order, each adding to the same report; a fault in one does not keep
// the rest from running, so one call shows everything.
int RunNodeCheck(std::string& report) {
  NodeReport r;
  GameStartUp();
  // Set before the control file is read, so that the game's own keywords reach Game as they do in
  // a play.
  Session.UnknownKeywordHook = ReadGameControlLine;
  CheckControlFileLines(r);
  // Without TMBLR.CTL the BBS type was never read, so a look for its drop file would tell nothing.
  // The other checks still go ahead.
  if (FileFound("TMBLR.CTL")) CheckCaller(r);
  CheckPrize(r);
  CheckFilesWritten(r);
  CheckScreenFiles(r);
  CheckGameDay(r);
  CheckBulletin(r);
  // The verdict goes through Say and not Fault, since served is already settled; it comes last,
  // where the sysop's eye ends.
  Say(r, r.served ? "ok    " : "FAULT ",
      r.served ? "a caller would be served" : "a caller would not be served: see the lines marked FAULT");
  report = r.text;
  return r.served ? 0 : 1;
}
