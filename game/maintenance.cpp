// Nightly maintenance: a new game day starts without a player log or winners.
#include "doorkit/door_log.h"
#include "game/game.h"
#include "game/game_day.h"
#include "game/game_log.h"
#include "platform/files/files.h"
#include "platform/platform.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"

namespace {

// Draws the square in colour 4 and the text in the given colour, which stays set afterwards; a
// caller that wants plain text next sets colour 7 itself.
void Bullet(int colour, const char* text) {
  ConsoleTextColor(4);
  ConsoleWrite("\xFE");
  ConsoleTextColor(colour);
  ConsoleWriteLn(text);
}

}  // namespace

void RunMaintenance() {
  LogSideMode();
  // With NEWDAY AUTO or BULLETIN set, the deletions wait for a node starting
  // a day or writing the bulletin, and TMBLR.DAY keeps the day.
  ReadGameSettingsQuietly();
  // Declared at function level so that one turn covers the deletions, the day line and the
  // bulletin. In an inner block it would be given back before the deletions began.
  DayTurn turn;
  if (Game.NewDayAuto || !Game.BulletinPath.empty()) TakeDayTurn(turn);
  ConsoleClrScr();
  ConsoleTextColor(7);
  ConsoleWriteLn("Running Nightly Maintenance...");
  ConsoleWriteLn();
  // Remembered before the deletion, because the "no DATA files" test below could not tell a
  // deleted file from one that was never there.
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
  if (Game.NewDayAuto) {
    const std::string today = DayText(Platform.timeOfDay());
    // Marked only after both deletions: a failed one stops the run in IoCheck, and an earlier day
    // line then still tells the next play that a new day is due.
    MarkDay(turn, today);
    DoorLog("maintenance: the day is " + today + " in TMBLR.DAY");
  }
  if (!Game.BulletinPath.empty()) {
    ConsoleWriteLn();
    Bullet(9, " Writing the bulletin...");
    std::string why;
    // This run already holds the turn on TMBLR.DAY, so it uses the form that takes none. An error
    // is only shown, and maintenance still completes.
    const std::string error = WriteBulletinInTurn(&why);
    if (error.empty())
      Bullet(9, " Done!");
    else
      Bullet(12, (" Not written: " + error).c_str());
    if (!why.empty()) ConsoleWriteLn("  " + why);
  }
  ConsoleTextColor(7);
  ConsoleWriteLn();
  ConsoleWriteLn("Nightly Maintenance Complete!");
  ConsoleWriteLn();
  ProgramEnd(0);
}
