// Until the interview lands, doorsetup only clears the screen.
#include "setup/doorsetup.h"

#include "platform/console.h"
#include "platform/process.h"

void DoorSetupMain() {
  ConsoleReset();
  ConsoleClrScr();
  ProgramEnd(0);
}
