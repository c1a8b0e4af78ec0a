#include <string>
#include <vector>

#include "game/game.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  ProgramSetArgs(std::vector<std::string>(argv + 1, argv + argc));
  ProgramInstallSignalHandlers();
  const std::string first = ParamStr(1);
  const bool sideMode = first == "/M" || first == "/m" || first == "/C" || first == "/c";
  PlatformUseLinux(!sideMode);
  TerminalKeepFinalScreen(sideMode);
  // A log collects a run every night: each begins with its date.
  if (sideMode) TerminalLogHeading("tumblerock " + first);
  const int code = ProgramRun(TumblerockMain);
  // A run-time error report stays readable after the door has given the
  // terminal back.
  if (code != 0) TerminalKeepFinalScreen(true);
  TerminalRestore();
  return code;
}
