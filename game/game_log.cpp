/*
 * Turns what the game has just done into single text lines for the door log, handing each to
 * DoorLog. LogWin takes no win data but found: attempt, choice and amounts come from the global
 * Game, so they must be set before the call. LogSideMode opens the log from the path in the
 * control file, because the side modes never run DoorStart.
 */
#include "game/game_log.h"

#include <string>

#include "doorkit/control_file.h"
#include "doorkit/door_log.h"
#include "game/game.h"

namespace {
constexpr const char* ControlFileName = "TMBLR.CTL";
constexpr const char* ConfigName = "TMBLR.CFG";
constexpr size_t SettingLength = 80;  // of a typed answer, in the log line
}  // namespace

void LogSideMode() { DoorLogOpenLocal(ControlFileLogPath(ControlFileName)); }

// Choice '1' is logged as the time bank, and whatever else Game.PrizeChoice holds as online time.
void LogWin(bool found) {
  const bool bank = Game.PrizeChoice == '1';
  const std::string where = Game.PrizeCommand.empty() ? "in " + Game.UsersFilePath : "by the prize command";
  std::string line = "win: attempt " + std::to_string(Game.Attempt) + ", prize " + Game.PrizeChoice +
                     (bank ? " (time bank), " : " (online time), ") + Game.PlayerName;
  if (found)
    line += " found " + where + ", added " + std::to_string(Game.MinutesPrize) + " minutes " +
            (bank ? "to the time bank" : "to today's online time") + " and " +
            std::to_string(Game.FilePointsPrize) + " file points";
  else
    line += " NOT found " + where + ", nothing added";
  DoorLog(line);
}

void LogPrizeSettings(const std::string (&lines)[3]) {
  // Cuts each answer to its first 80 characters for the log line only; the caller's lines stay
  // whole.
  auto setting = [](const std::string& line) { return line.substr(0, SettingLength); };
  DoorLog(std::string("prize setup: ") + ConfigName + " written: users file " + setting(lines[0]) + ", " +
          setting(lines[1]) + " minutes, " + setting(lines[2]) + " file points");
}
