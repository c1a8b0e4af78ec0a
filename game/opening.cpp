// The opening: the ANSI question, the title, a new combination, the
// once-a-day check, today's winners and the instructions.
#include <string>

#include "doorkit/door_input.h"
#include "doorkit/door_io.h"
#include "doorkit/door_log.h"
#include "doorkit/session.h"
#include "doorkit/show_file.h"
#include "game/game.h"
#include "game/game_day.h"
#include "game/game_files.h"
#include "platform/files/files.h"
#include "platform/platform.h"
#include "platform/process/process.h"

namespace {

void EmptyLines(int count) {
  for (int i = 0; i < count; ++i) DoorWriteLn();
}

uint8_t ReadKeyOf(std::string_view wanted) {
  for (;;) {
    const uint8_t key = DoorReadKey();
    if (wanted.find(char(key)) != std::string_view::npos) return key;
  }
}

// Each digit on its own: draws over 0..254 until one is a digit's code.
char DrawDigit() {
  for (;;) {
    const int code = GameRandom(255);
    if (code >= '0' && code <= '9') return char(code);
  }
}

void ShowTodaysWinners() {
  if (FileExists("TMBWIN.DAT")) {
    DoorWriteLn();
    DoorTextColor(10);
    for (const WinnerRecord& winner : ReadWinners()) {
      DoorWrite(std::string(10, ' '));
      std::string name = winner.Name;
      name.resize(50, ' ');
      DoorWrite(name);
      DoorWrite(std::to_string(winner.Attempt));
      DoorWrite("\r\n");
    }
    EmptyLines(2);
  } else {
    EmptyLines(2);
    DoorTextColor(12);
    DoorWriteLn("                           *  NO ONE HAS WON TODAY! *");
    EmptyLines(2);
  }
}

}  // namespace

void OpeningSequence() {
  DoorClrScr();
  // After the clearing, so that a note about a log that cannot be written
  // stays on the sysop's screen for a while.
  DoorLogStart();
  // NEWDAY AUTO: the first run of a new day starts it before anything of
  // the day is read.
  StartNewDayIfDue();
  Game.ShowAnswerLocally = true;
  const std::string sysop = Session.SysopFirstName + " " + Session.SysopLastName;
  const std::string caller = Session.UserFirstName + " " + Session.UserLastName;
  if (sysop == caller) Game.ShowAnswerLocally = false;

  DoorWrite("Do you have ANSI (Y/n): ");
  const uint8_t answer = ReadKeyOf("\rYyNn");
  if (answer == 'N' || answer == 'n') {
    DoorLog("ansi: no, leaves without playing");
    ShowClosing();
  }
  DoorLog("ansi: yes");
  Session.LocalAnsi = true;
  DoorShowFile("tmb.ans");

  EmptyLines(6);
  WriteTitleLine();
  DoorWriteLn("Tested with Renegade v04-01");
  Platform.delay(5000);

  DoorWriteLn();
  DoorTextColor(14);
  DoorWrite("Making new vault number : ");
  GameRandomize();
  Platform.delay(500);
  for (char& digit : Game.Combination) digit = DrawDigit();
  DoorTextColor(12);
  DoorWriteLn("Done.");
  DoorTextColor(14);
  DoorWrite("Adding name to TMBLR.DAT : ");

  Game.PlayerName = caller;
  // A new day begun since the play started (by /M, or by a node's NEWDAY)
  // put a new TMBLR.DAT in place of the one opened at the start: the play
  // counts in the new one.
  if (!FileStillNamed(Game.PlayerLog, "TMBLR.DAT")) {
    IoCheck(FileClose(Game.PlayerLog), "TMBLR.DAT");
    OpenPlayerLog(Game.PlayerLog);
  }
  if (PlayerLogCheckAndAppend(Game.PlayerLog, Game.PlayerName)) {
    DoorLog("turned away: already played today");
    ShowAlreadyPlayed();
  }
  DoorLog("plays: added to TMBLR.DAT");
  IoCheck(FileClose(Game.PlayerLog), "TMBLR.DAT");
  WriteBulletin();  // the day's plays
  DoorTextColor(12);
  DoorWriteLn("Done.");

  DoorClrScr();
  DoorShowFile("top.ans");
  ShowTodaysWinners();

  DoorTextColor(7);
  DoorWrite("Do you need Instructions (y/N): ");
  const uint8_t key = DoorReadKey();
  DoorWriteLn(std::string(1, char(key)));
  if (key == 'Y' || key == 'y') {
    DoorClrScr();
    DoorShowFile("PLAYER.DOC");
    EmptyLines(2);
    WaitAnyKey();
  }
  GuessCombination();
}

void ShowAlreadyPlayed() {
  DoorClrScr();
  DoorTextColor(14);
  DoorWrite(Game.PlayerName);
  DoorWrite(" found in TMBLR.DAT!");
  DoorWrite("\r\n");
  DoorWriteLn("You've already played today..  Sorry..");
  EmptyLines(3);
  WriteTitleLine();
  DoorWriteLn("Call us for more Renegade utilities & doors!");
  Platform.delay(5000);
  DoorWriteLn();
  DoorWrite("Returning you to your Renegade BBS...");  // still light grey, and no line end
  ProgramEnd(0);
}
