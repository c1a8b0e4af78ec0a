// Nightly maintenance: a new game day starts without a player log or winners.
#include "doorkit/door_log.h"
#include "game/game.h"
#include "game/game_log.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

void Bullet(int colour, const char* text) {
  ConsoleTextColor(4);
  ConsoleWrite("\xFE");
  ConsoleTextColor(colour);
  ConsoleWriteLn(text);
}

}  // namespace

void RunMaintenance() {
  LogSideMode();
  ConsoleClrScr();
  ConsoleTextColor(7);
  ConsoleWriteLn("Running Nightly Maintenance...");
  ConsoleWriteLn();
  const bool playerLog = FileExists("TMBLR.DAT");
  if (playerLog) {
    Bullet(9, " Deleting TMBLR.DAT file...");
    IoCheck(FileDelete("TMBLR.DAT"), "TMBLR.DAT");
    DoorLog("maintenance: deleted TMBLR.DAT");
    Bullet(9, " Done!");
  }
  const bool winners = FileExists("TMBWIN.DAT");
  if (winners) {
    ConsoleWriteLn();
    Bullet(9, " Deleting TMBWIN.DAT file...");
    IoCheck(FileDelete("TMBWIN.DAT"), "TMBWIN.DAT");
    DoorLog("maintenance: deleted TMBWIN.DAT");
    Bullet(9, " Done!");
    ConsoleTextColor(7);
  }
  if (!playerLog && !winners) {
    Bullet(14, " No DATA files to delete!");
    DoorLog("maintenance: no data files to delete");
  }
  ConsoleTextColor(7);
  ConsoleWriteLn();
  ConsoleWriteLn("Nightly Maintenance Complete!");
  ConsoleWriteLn();
  ProgramEnd(0);
}
