// Until the game's screens land: the door session opens and closes.
#include "doorkit/door_io.h"
#include "game/game.h"
#include "platform/console.h"
#include "platform/process.h"

const char* const CreditText = " - a vault-cracking door";

// The key read holds the notice on the screen; without it ShowClosing would end the program at
// once.
void OpeningSequence() {
  DoorClrScr();
  DoorWriteLn("Tumblerock is being built. Press a key to return to the BBS.");
  DoorReadKey();
  ShowClosing();
}
void ShowAlreadyPlayed() { ProgramEnd(0); }
void GuessCombination() { ProgramEnd(0); }
void ShowLoss() { ProgramEnd(0); }
void AwardPrize() { ProgramEnd(0); }
void ChoosePrize() {}
void ShowClosing() { ProgramEnd(0); }
// TumblerockMain would go on into PlayMode if this returned, so ending the program here keeps /M
// from opening a play.
void RunMaintenance() {
  ConsoleClrScr();
  ProgramEnd(0);
}
void RunPrizeSetup() {
  ConsoleClrScr();
  ProgramEnd(0);
}
