#include "game/game.h"

#include <random>

#include "doorkit/door_input.h"
#include "doorkit/door_io.h"
#include "doorkit/door_start.h"
#include "doorkit/session.h"
#include "game/game_files.h"
#include "platform/files/files.h"
#include "platform/platform.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"

GameState Game;

const char* const CreditText = " - a vault-cracking door for Renegade BBS";

namespace {
std::mt19937_64 RandomNumbers;
}  // namespace

void GameRandomize() { RandomNumbers.seed(Platform.entropy()); }

int GameRandom(int range) { return std::uniform_int_distribution<int>(0, range - 1)(RandomNumbers); }

void WriteTitleLine() {
  DoorTextColor(11);
  DoorWrite("Tumblerock");
  DoorTextColor(7);
  DoorWriteLn(CreditText);
}

void GameStateReset() {
  if (Game.PlayerLog.isOpen()) FileClose(Game.PlayerLog);
  if (Game.UsersFile.isOpen()) FileClose(Game.UsersFile);
  TextClose(Game.PrizeConfig);
  Game = GameState{};
  RandomNumbers.seed(std::mt19937_64::default_seed);
}

void GameStartUp() {
  // Each run mode starts with the ANSI driver's announcement on the local screen.
  DoorKitStartUp();
}

bool FileExists(std::string_view fileName) { return FileFound(fileName); }

void WaitAnyKey() {
  DoorTextColor(9);
  DoorWrite("[");
  DoorTextColor(15);
  DoorWrite("\xFE");
  DoorTextColor(12);
  DoorWrite(" Press Any Key ");
  DoorTextColor(15);
  DoorWrite("\xFE");
  DoorTextColor(9);
  DoorWrite("]");
  DoorReadKey();
}

void PlayMode() {
  // A door started outside its directory stops before it creates a file
  // there, and says where it looked.
  if (!FileExists("TMBLR.CFG")) {
    // Something else of that name (a FIFO, a device) is said for what it is.
    DosFile config;
    const int error = FileOpen(config, "TMBLR.CFG", OpenMode::Read);
    if (error == DosError::FileNotFound || error == DosError::PathNotFound) {
      const std::string directory = FileCurrentDirectory();
      RunTimeError(DosError::FileNotFound, directory + (directory.ends_with('/') ? "" : "/") + "TMBLR.CFG");
    }
    IoCheck(error, "TMBLR.CFG", config);
    FileClose(config);  // made meanwhile
  }
  OpenPlayerLog(Game.PlayerLog);
  IoCheck(TextOpen(Game.PrizeConfig, "TMBLR.CFG"), "TMBLR.CFG", Game.PrizeConfig.file);
  // The game's own lines in TMBLR.CTL (PRIZECOMMAND) come to it through the kit.
  Session.UnknownKeywordHook = ReadGameControlLine;
  DoorStart("TMBLR.CTL");
  // From here on the game opens its data files shared (read-write, deny
  // none), so the BBS and other nodes can keep them open too.
  Session.ProgramName = "Tumblerock v1.3";
  OpeningSequence();
  ProgramEnd(0);
}

void TumblerockMain() {
  GameStartUp();
  const std::string first = ParamStr(1);
  if (first == "/M" || first == "/m") RunMaintenance();
  if (first == "/C" || first == "/c") RunPrizeSetup();
  PlayMode();
}
