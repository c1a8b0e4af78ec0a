/*
 * Starts the setup program: it settles the command line first, then prepares the process and
 * terminal, and runs the interview under the process wrapper, whose result becomes the exit code.
 */
#include <string>
#include <vector>

#include "platform/line/descriptors.h"
#include "platform/linux/platform_linux.h"
#include "platform/platform.h"
#include "platform/process/information_options.h"
#include "platform/process/process.h"
#include "platform/terminal/terminal.h"
#include "setup/doorsetup.h"

namespace {

constexpr std::string_view Version = "doorsetup (Hingeway door kit) 1.0\n";
constexpr std::string_view Help =
    "Usage: doorsetup\n"
    "Asks for the settings of a door on the Hingeway door kit (the control file's\n"
    "name, TMBLR.CTL for Tumblerock; your name; the BBS's name and type; the com\n"
    "port; the internal routines; colour) and writes the control file. With\n"
    "standard input not a terminal, the answers are read from it, one a line.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "See doorsetup(8).\n";

}  // namespace

int main(int argc, char** argv) {
  DescriptorsNoteInherited();  // before anything of ours is opened
  // An unknown option ends the run with a usage error before help or version is answered, so a mix
  // of good and bad options is refused.
  if (const std::string_view option = UnknownOption(argc, argv, {"--help", "--version"}); !option.empty()) {
    ReportUnknownOption("doorsetup", option);
    return ExitUsage;
  }
  if (AnswerInformationOption(argc, argv, Help, Version)) return 0;
  // The program's own name in argv[0] is left out.
  ProgramSetArgs(std::vector<std::string>(argv + 1, argv + argc));
  ProgramInstallSignalHandlers();
  PlatformUseLinux();
  TerminalKeepFinalScreen(true);
  const int code = ProgramRun(DoorSetupMain);
  // Runs after the interview has returned its code and before the process exits with it.
  TerminalRestore();
  return code;
}
