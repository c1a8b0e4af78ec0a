#include "game/game_log.h"

#include <string>

#include "doorkit/door_log.h"
#include "game/game.h"
#include "platform/files.h"

namespace {
constexpr const char* ControlFileName = "TMBLR.CTL";
constexpr const char* ConfigName = "TMBLR.CFG";
constexpr size_t SettingLength = 80;  // of a typed answer, in the log line
}  // namespace

void LogSideMode() { DoorLogOpenLocal(ControlFileName); }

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

void LogPrizeSettings() {
  std::string contents;
  if (FileReadAll(ConfigName, contents) != DosError::None) return;
  std::string lines[3];
  size_t n = 0;
  for (size_t i = 0; i < contents.size() && n < 3; ++i) {
    const char c = contents[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < contents.size() && contents[i + 1] == '\n') ++i;
      ++n;
    } else if (lines[n].size() < SettingLength) {
      lines[n] += c;
    }
  }
  DoorLog(std::string("prize setup: ") + ConfigName + " written: users file " + lines[0] + ", " + lines[1] +
          " minutes, " + lines[2] + " file points");
}
