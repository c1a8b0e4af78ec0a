/*
 * Sorts the command line into an information answer, a node check or a run of the game, and
 * returns the exit code. Options are examined first, so a mistyped or informational one ends
 * before any terminal is taken up. The check has its own short path and returns early. Everything
 * else passes through ProgramRun, and the terminal is given back last, whatever code the run
 * returned.
 */
#include <string>
#include <vector>

#include "doorkit/command_line.h"
#include "game/game.h"
#include "platform/line/descriptors.h"
#include "platform/linux/platform_linux.h"
#include "platform/platform.h"
#include "platform/process/information_options.h"
#include "platform/process/process.h"
#include "platform/terminal/terminal.h"

namespace {

constexpr std::string_view Version = "tumblerock (Tumblerock) 1.3\n";
constexpr std::string_view Help =
    "Usage: tumblerock [/L | /S] [/N<node>] [/P<directory>]   play a door session\n"
    "       tumblerock /M    nightly maintenance: delete TMBLR.DAT and TMBWIN.DAT\n"
    "       tumblerock /C    prize setup: write TMBLR.CFG\n"
    "       tumblerock ?     show the sysop's hot keys\n"
    "       tumblerock --check [/N<node>] [/P<directory>]\n"
    "                        check a node as a play would: nothing is written\n"
    "       tumblerock --help | --version\n"
    "Tumblerock, a vault-cracking door game for Renegade BBS (Hingeway door kit).\n"
    "Start it in the door's directory, which holds TMBLR.CTL, TMBLR.CFG, the\n"
    "game's files and its screen files.\n"
    "\n"
    "When it plays:\n"
    "  /L             local logon at your keyboard\n"
    "  /S             read DORINFOx.DEF\n"
    "  /N<node>       the node number\n"
    "  /P<directory>  where the drop file is (else the door's directory)\n"
    "\n"
    "HINGEWAY_COM<n> names the caller's connection behind COM<n>;\n"
    "HINGEWAY_SYSOP=stdio says the terminal the door is started from is the\n"
    "sysop's; HINGEWAY_UTF8=1 translates between CP437 and UTF-8 for every caller.\n"
    "See tumblerock(6) and the sysop's guide, hosting.md.\n";

// Looks at every argument, since --check may stand after /N or /P. The match is exact, capitals
// included.
bool Checking(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--check") return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  DescriptorsNoteInherited();  // before anything of ours is opened
  // A mistyped option ("--chek") must not start a real session.
  if (const std::string_view option = UnknownOption(argc, argv, {"--help", "--version", "--check"}); !option.empty()) {
    ReportUnknownOption("tumblerock", option);
    return ExitUsage;
  }
  if (AnswerInformationOption(argc, argv, Help, Version)) return 0;
  // Leaves out argv[0], so that ParamStr(1) is the first real argument; it must come before the
  // first use of ParamStr.
  ProgramSetArgs(std::vector<std::string>(argv + 1, argv + argc));
  if (Checking(argc, argv)) {
    // Reports and waits for nobody: no terminal taken up, no pause.
    PlatformUseLinuxServices();
    Platform.delay = [](uint32_t) {};
    std::string report;
    // RunNodeCheck returns 0 when a caller would be served and 1 when not, and that becomes the
    // exit code, so a script can act on it without reading the report.
    const int code = RunNodeCheck(report);
    WriteStandardOutput(report);
    return code;
  }
  ProgramInstallSignalHandlers();
  const std::string first = ParamStr(1);
  // The same test as in TumblerockMain, and the two must stay alike: a mode known only there would
  // get a play's terminal here. Only the first argument counts, so "/N2 /M" is a play.
  const bool sideMode = first == "/M" || first == "/m" || first == "/C" || first == "/c";
  PlatformUseLinux(!sideMode && !CommandLineStartsLocal());
  TerminalKeepFinalScreen(sideMode);
  // A log collects a run every night: each begins with its date.
  if (sideMode) TerminalLogHeading("tumblerock " + first);
  const int code = ProgramRun(TumblerockMain);
  // A run-time error report stays readable after the door has given the
  // terminal back.
  if (code != 0) TerminalKeepFinalScreen(true);
  // Comes after the choice to keep the final screen, which has to be made before the terminal is
  // given back.
  TerminalRestore();
  return code;
}
