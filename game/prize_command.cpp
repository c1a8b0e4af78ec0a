// The prize on a board without Renegade's user file: PRIZECOMMAND in
// TMBLR.CTL names a command of the sysop's that credits the winner, and it
// runs in place of the search of USERS.DAT. The prize reaches it only in its
// environment, never in the command's text: the caller's name must never
// become shell syntax.
#include <string>
#include <utility>
#include <vector>

#include "doorkit/door_io.h"
#include "doorkit/door_log.h"
#include "doorkit/drop_files.h"
#include "doorkit/session.h"
#include "game/game.h"
#include "platform/files/files.h"
#include "platform/platform.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"

namespace {

// The shell every sysop's command line is written for.
constexpr const char* CommandShell = "/bin/sh";

using Environment = std::vector<std::pair<std::string, std::string>>;

// The drop file's name as the kit knows it ("DOOR32.SYS", "DORINFO3.DEF"),
// or the logon that stood for one.
std::string DropKind() {
  if (Session.BbsKind == BbsType::Sysop) return "sysop";
  if (LogonWithoutDropFile(Session.BbsKind)) return "local";
  return NodeDropFileName();
}

Environment PrizeEnvironment() {
  const bool bank = Game.PrizeChoice == '1';
  return {
      {"TUMBLEROCK_PRIZE_NAME", Game.PlayerName},
      {"TUMBLEROCK_PRIZE_FIRST", Session.UserFirstName},
      {"TUMBLEROCK_PRIZE_LAST", Session.UserLastName},
      {"TUMBLEROCK_PRIZE_MINUTES", std::to_string(Game.MinutesPrize)},
      {"TUMBLEROCK_PRIZE_FILE_POINTS", std::to_string(Game.FilePointsPrize)},
      {"TUMBLEROCK_PRIZE_CHOICE", std::string(1, Game.PrizeChoice)},
      {"TUMBLEROCK_PRIZE_MINUTES_TO", bank ? "timebank" : "online"},
      {"TUMBLEROCK_PRIZE_NODE", std::to_string(Session.NodeNumber)},
      {"TUMBLEROCK_PRIZE_DROP_KIND", DropKind()},
      {"TUMBLEROCK_PRIZE_DROP_FILE", DropFileRealPath()},
      // Set empty when unknown, so nothing of the door's own environment
      // passes for a record number.
      {"TUMBLEROCK_PRIZE_USER_RECORD",
       Session.UserRecordNumber >= 0 ? std::to_string(Session.UserRecordNumber) : std::string()},
  };
}

// Why the command gave no answer, in words; empty for exit status 0 or 1.
std::string FailureReason(const ChildResult& r) {
  if (!r.started) return "could not be started: " + r.error;
  if (r.timedOut) return "still running after " + std::to_string(PrizeCommandTimeoutMs / 1000) + " seconds, ended";
  if (r.signal != 0) return "ended by signal " + std::to_string(r.signal);
  if (r.exitCode != 0 && r.exitCode != 1) return "exit status " + std::to_string(r.exitCode);
  return {};
}

// For the sysop's eyes only, on the row above the status line; the local
// copy's cursor and colour are put back for the caller's text that follows.
void ShowReasonLocally(const std::string& reason) {
  const int x = ConsoleWhereX(), y = ConsoleWhereY();
  const uint8_t attribute = Console.textAttr;
  ConsoleGotoXY(1, Session.ScreenRows > 1 ? Session.ScreenRows - 1 : 24);
  ConsoleTextColor(15);
  // One column short of the row, so the row never wraps.
  ConsoleWrite(CutTo("(Local Screen Only)  Prize command: " + reason, ConsoleColumns - 1));
  ConsoleClrEol();
  Console.textAttr = attribute;
  ConsoleGotoXY(x, y);
}

}  // namespace

bool RunPrizeCommand() {
  DoorWrite(".");
  PlatformFlush();  // the caller sees the dot while the command runs
  ChildProgram command;
  command.candidates = {CommandShell};
  command.arguments = {"-c", Game.PrizeCommand};
  command.environment = PrizeEnvironment();
  command.timeoutMs = PrizeCommandTimeoutMs;
  const ChildResult result = Platform.runProgram(command);
  if (const std::string reason = FailureReason(result); !reason.empty()) {
    DoorLog("prize command: " + reason);
    ShowReasonLocally(reason);
  }
  // A request to end the door ended the command too; now it ends the door.
  ProgramCheckTerminate();
  return result.started && !result.timedOut && result.signal == 0 && result.exitCode == 0;
}
