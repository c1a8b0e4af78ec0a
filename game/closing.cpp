// The common end of a play.
#include "doorkit/door_io.h"
#include "game/game.h"
#include "platform/platform.h"
#include "platform/process/process.h"

// Never returns: ProgramEnd ends the run with status 0, after a five-second pause through
// Platform.delay, which fuzzing stubs out.
void ShowClosing() {
  DoorClrScr();
  DoorWriteLn();
  WriteTitleLine();
  DoorWriteLn("Call us for more Renegade utilities & doors!");
  Platform.delay(5000);
  DoorWriteLn();
  DoorTextColor(9);
  DoorWriteLn("Returning you to your Renegade BBS...");
  ProgramEnd(0);
}
