// doorsetup: interviews the sysop on the local console and writes a control
// file in the keyword format the Hingeway kit reads at start.
#include "setup/doorsetup.h"

#include <string>
#include <string_view>

#include "platform/files/file_rewrite.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"

namespace {

// PC text colours.
constexpr int Blue = 1;
constexpr int Red = 4;
constexpr int LightBlue = 9;
constexpr int LightRed = 12;
constexpr int Yellow = 14;

constexpr std::string_view Credit = " - for doors on the Hingeway kit";

// "\xFE" is CP437 254, the small square; "\xAD" CP437 173, the inverted
// exclamation mark.
constexpr std::string_view Suggestions[] = {
    "\xFE TMBLR.CTL   - Tumblerock",
    "\xFE ROSTERS.CTL - The \xAD" "Local Rosters Door!",
    "\xFE JOKERZ.CTL  - Jokerz Wild",
};

constexpr std::string_view BbsTypeHelp[] = {
    "                    RBBS - Rbbs-Pc version 16.1+ (uses DORINFOx.DEF)",
    "                    QUICK - Quickbbs; Uses DORINFOx.DEF (same as above)",
    "                    PCB12 - Pcboard version 12",
    "                     WWIV - WWIV bbs (uses chain.txt)",
    "                  PHOENIX - Phoenix bbs",
    "                  WILDCAT - Wildcat bbs",
    "                    PCB14 - Pcboard version 14 (not fully tested)",
    "                  DOORSYS - The DOOR.SYS format (wildcat 3.0, TAG, etc)",
    "                 SPITFIRE - Spitfires drop file (SFDOORS.DAT)",
    "                   BBSDEV - The BBSDEV.DRP format (ENiGMA, Synchronet, etc)",
};

constexpr std::string_view InternalHelp[] = {
    "Selecting this option will cause hingeway to use it's internal",
    "buffered comm routines. If you do not have a fossil, it is a good",
    "idea to use this option.",
};

constexpr std::string_view MakerCredits[] = {
    "doorsetup writes control files for doors built on the Hingeway door kit.",
};

// The control file is written anew as a whole and put in place only when
// the interview is complete, so breaking off keeps the old file.
struct SetupFile {
  std::string name;  // as typed, blanks around it cut
  FileRewrite rewrite;
  bool begun = false;
};
SetupFile Target;

void RemoveWorkFile() { RewriteAbandon(Target.rewrite); }

void EmptyLines(int count) {
  for (int i = 0; i < count; ++i) ConsoleWriteLn();
}

// The opening title stands below an empty line; the closing one on the top row.
void Title(std::string_view title, bool emptyLineFirst) {
  ConsoleClrScr();
  ConsoleTextColor(Blue);
  if (emptyLineFirst) ConsoleWriteLn();
  ConsoleWrite(title);
  ConsoleWriteLn(Credit);
  EmptyLines(2);
}

[[noreturn]] void BreakOff() {
  ConsoleTextColor(7);
  ConsoleWriteLn();
  if (!Target.begun)
    ConsoleWriteLn("Setup broken off; nothing written.");
  else if (Target.rewrite.existed)
    ConsoleWriteLn("Setup broken off; " + Target.name + " kept as it was.");
  else
    ConsoleWriteLn("Setup broken off; " + Target.name + " not written.");
  ProgramEnd(ExitBrokenOff);
}

// One answer, typed with Backspace and Enter; the first 255 characters count.
std::string ReadAnswer() {
  std::string line;
  if (!ConsoleReadAnswer(line)) BreakOff();
  return line;
}

std::string Ask(std::string_view prompt, int answerColour = LightRed) {
  ConsoleTextColor(Yellow);
  ConsoleWrite(prompt);
  ConsoleTextColor(answerColour);
  return ReadAnswer();
}

void WriteLine(std::string_view text) {
  RewriteWrite(Target.rewrite, text);
  RewriteWrite(Target.rewrite, "\r\n");
}

// Blanks typed around the name would make a file the door never finds.
std::string TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// A name that cannot be written fails here, before any question follows, with
// the error creating it would give; the file of that name is not touched yet.
void OpenTarget(std::string_view typed) {
  Target.name = TrimBlanks(typed);
  const int error = RewriteBegin(Target.rewrite, Target.name);
  IoCheck(error, Target.name, Target.rewrite.why);
  Target.begun = true;
}

bool IsLetter(const std::string& answer, char upper) {
  return answer.size() == 1 && (answer[0] == upper || answer[0] == upper + 32);
}

}  // namespace

void DoorSetupMain() {
  ConsoleReset();
  Target = SetupFile{};
  ProgramAddExitStep(RemoveWorkFile);

  Title("The Universal Halvane Door Setup v1.0", true);
  ConsoleTextColor(Yellow);
  for (std::string_view line : Suggestions) ConsoleWriteLn(line);
  EmptyLines(2);

  OpenTarget(Ask("Name Of Configuration File -> "));
  WriteLine("SYSOPFIRST " + Ask("SysOps First Name -> "));
  WriteLine("SYSOPLAST " + Ask("SysOps Last Name -> "));
  WriteLine("BBSNAME " + Ask("BBS Name -> "));

  ConsoleClrScr();
  ConsoleTextColor(LightBlue);
  for (std::string_view line : BbsTypeHelp) ConsoleWriteLn(line);
  EmptyLines(2);
  WriteLine("BBSTYPE " + Ask("BBS Type -> ", LightBlue));
  WriteLine("COMPORT " + Ask("Comport -> "));

  ConsoleClrScr();
  ConsoleTextColor(LightBlue);
  for (std::string_view line : InternalHelp) ConsoleWriteLn(line);
  EmptyLines(2);
  if (IsLetter(Ask("Internal (Y/N) -> "), 'Y')) WriteLine("INTERNAL");
  if (IsLetter(Ask("Do you have COLOR? (Y/N) -> "), 'N')) WriteLine("MONO");
  WriteLine("STATUS ON");
  WriteLine("STATFORE 0");
  WriteLine("STATBACK 7");

  Title("The Universal Halvane Door Setup", false);
  ConsoleTextColor(Yellow);
  ConsoleWriteLn("\xFE Writing " + Target.name);
  IoCheck(RewriteFinish(Target.rewrite), Target.name);
  ConsoleWriteLn("\xFE Done!");

  EmptyLines(2);
  ConsoleTextColor(Red);
  for (std::string_view line : MakerCredits) ConsoleWriteLn(line);
  ConsoleWriteLn();
  ProgramEnd(0);
}
