#include <string>
#include <vector>

#include "doorkit/command_line.h"
#include "game/game.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  ProgramSetArgs(std::vector<std::string>(argv + 1, argv + argc));
  ProgramInstallSignalHandlers();
  const std::string first = ParamStr(1);
  const bool sideMode = first == "/M" || first == "/m" || first == "/C" || first == "/c";
  // A start the command line makes local (or the usage screen) has no caller:
  // standard input and output are the sysop's from the first line on.
  const CommandLineMode start = CommandLineStartMode();
  const bool localStart = start == CommandLineMode::Local || start == CommandLineMode::Maintenance ||
                          first == "?" || first == "/?";
  PlatformUseLinux(!sideMode && !localStart);
  TerminalKeepFinalScreen(sideMode);
  const int code = ProgramRun(TumblerockMain);
  // A run-time error report stays readable after the door has given the
  // terminal back.
  if (code != 0) TerminalKeepFinalScreen(true);
  TerminalRestore();
  return code;
}
