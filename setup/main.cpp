#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "setup/doorsetup.h"

int main(int argc, char** argv) {
  ProgramSetArgs(std::vector<std::string>(argv + 1, argv + argc));
  ProgramInstallSignalHandlers();
  PlatformUseLinux();
  TerminalKeepFinalScreen(true);
  const int code = ProgramRun(DoorSetupMain);
  TerminalRestore();
  return code;
}
