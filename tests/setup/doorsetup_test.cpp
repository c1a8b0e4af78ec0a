// doorsetup driven in-process with scripted keys: the file it writes, byte for
// byte, the screens the sysop sees, and how it ends when the interview breaks
// off or the file name cannot be created.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "setup/doorsetup.h"
#include "tests/support/fake_platform.h"

namespace {

// TitleV1 begins with the whole of Title, so a test that a row starts with Title passes for both.
// The closing screen therefore also checks that "v1.0" is absent.
constexpr char Title[] = "The Universal Halvane Door Setup";
constexpr char TitleV1[] = "The Universal Halvane Door Setup v1.0";
// These lines end the expected file whatever was answered. The array is wrapped in std::string at
// each use because two character arrays cannot be joined with +.
constexpr char StatusLines[] = "STATUS ON\r\nSTATFORE 0\r\nSTATBACK 7\r\n";

// PC attributes on the default black background.
constexpr uint8_t Blue = 1, Red = 4, LightBlue = 9, LightRed = 12, Yellow = 14;

// dir is constructed before SetUp runs and makes its new directory the current one, so a bare name
// such as TEST.CTL lands there. GoogleTest builds a new fixture for each test, which keeps files
// of one test out of the next.
struct DoorSetupRun : ::testing::Test {
  TempDir dir;
  void SetUp() override { HingewayResetForTest(); }

  // The keys reach the keyboard before the program starts. Once they are used up, the next idle
  // wait ends the keyboard, so an unfinished script breaks the interview off instead of hanging.
  // The result is the program's exit code. Nothing is reset here: a test that runs twice must call
  // HingewayResetForTest in between.
  int Run(const std::string& keys) {
    if (!keys.empty()) FakeLocalKeys(keys);
    return ProgramRun(DoorSetupMain);
  }

  // Walks subdirectories too and gives paths relative to dir, so a leftover temporary file shows
  // up wherever it lies. Directories themselves are not listed.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path))
      if (e.is_regular_file()) names.push_back(std::filesystem::relative(e.path(), dir.path).string());
    // Directory iteration has no fixed order; sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The row holding text, or 0.
  static int RowOf(const std::string& text) {
    // Rows count from 1, which leaves 0 free to mean not found. The topmost match wins.
    for (int row = 1; row <= 25; ++row)
      if (ScreenRow(row).find(text) != std::string::npos) return row;
    return 0;
  }
};

// ---------------------------------------------------------------- the file

struct FileCase {
  const char* what;
  std::string keys;      // after the file name
  std::string expected;  // the file's bytes
};

// The keys answer seven questions in order: first name, last name, BBS name, BBS type, comport,
// Internal, colour. Y to Internal adds INTERNAL and N to colour adds MONO, so "Y\r\r" gives
// INTERNAL alone. In the Backspace case two backspaces meet an empty answer and do nothing, "Jpj"
// is wiped by three, "Jo" loses its o, and "ohn" completes John.
const FileCase FileCases[] = {
    {"every option chosen", "John\rDoe\rThe Vault\rRBBS\r1\rY\rN\r",
     "SYSOPFIRST John\r\nSYSOPLAST Doe\r\nBBSNAME The Vault\r\nBBSTYPE RBBS\r\nCOMPORT 1\r\n"
     "INTERNAL\r\nMONO\r\n" + std::string(StatusLines)},
    {"lower-case y and n count as well", "a\rb\rc\rWWIV\r2\ry\rn\r",
     "SYSOPFIRST a\r\nSYSOPLAST b\r\nBBSNAME c\r\nBBSTYPE WWIV\r\nCOMPORT 2\r\nINTERNAL\r\nMONO\r\n" +
         std::string(StatusLines)},
    {"yes and no are not Y and N", "a\rb\rc\rWWIV\r2\ryes\rno\r",
     "SYSOPFIRST a\r\nSYSOPLAST b\r\nBBSNAME c\r\nBBSTYPE WWIV\r\nCOMPORT 2\r\n" + std::string(StatusLines)},
    {"a blank after the letter is not the letter", "a\rb\rc\rWWIV\r2\rY \r N\r",
     "SYSOPFIRST a\r\nSYSOPLAST b\r\nBBSNAME c\r\nBBSTYPE WWIV\r\nCOMPORT 2\r\n" + std::string(StatusLines)},
    {"the colour question answered Y, Internal N", "a\rb\rc\rWWIV\r2\rN\rY\r",
     "SYSOPFIRST a\r\nSYSOPLAST b\r\nBBSNAME c\r\nBBSTYPE WWIV\r\nCOMPORT 2\r\n" + std::string(StatusLines)},
    {"empty colour answer writes no MONO", "a\rb\rc\rWWIV\r2\rY\r\r",
     "SYSOPFIRST a\r\nSYSOPLAST b\r\nBBSNAME c\r\nBBSTYPE WWIV\r\nCOMPORT 2\r\nINTERNAL\r\n" +
         std::string(StatusLines)},
    {"empty answers keep keyword and one blank", "\r\r\r\r\r\r\r",
     "SYSOPFIRST \r\nSYSOPLAST \r\nBBSNAME \r\nBBSTYPE \r\nCOMPORT \r\n" + std::string(StatusLines)},
    {"answers as typed: case, blanks, unknown type, no number check",
     " jOHN \rvan  der Berg\r  My  BBS  \rFidoNet Deluxe\rCOM3!\rx\rx\r",
     "SYSOPFIRST  jOHN \r\nSYSOPLAST van  der Berg\r\nBBSNAME   My  BBS  \r\nBBSTYPE FidoNet Deluxe\r\n"
     "COMPORT COM3!\r\n" + std::string(StatusLines)},
    {"Backspace edits, ESC is no text", "\b\bJpj\b\b\bJo\bohn\x1b\rDoe\rB\rPCB14\r1\rn\ry\r",
     "SYSOPFIRST John\r\nSYSOPLAST Doe\r\nBBSNAME B\r\nBBSTYPE PCB14\r\nCOMPORT 1\r\n" + std::string(StatusLines)},
    {"CP437 text is stored as typed", "Jos\x82\r\x8E" "ller\rCaf\x82 \xAD" "Ol\xE9!\rRBBS\r1\rN\rY\r",
     "SYSOPFIRST Jos\x82\r\nSYSOPLAST \x8E" "ller\r\nBBSNAME Caf\x82 \xAD" "Ol\xE9!\r\nBBSTYPE RBBS\r\n"
     "COMPORT 1\r\n" + std::string(StatusLines)},
    {"the last answer needs no Enter when the input ends", "a\rb\rc\rWWIV\r2\rY\rN",
     "SYSOPFIRST a\r\nSYSOPLAST b\r\nBBSNAME c\r\nBBSTYPE WWIV\r\nCOMPORT 2\r\nINTERNAL\r\nMONO\r\n" +
         std::string(StatusLines)},
};

TEST_F(DoorSetupRun, WritesTheAnswersAsTyped) {
  for (const FileCase& c : FileCases) {
    SCOPED_TRACE(c.what);
    // The last run ended the keyboard and dropped the carrier; without a reset the next case would
    // get no keys.
    HingewayResetForTest();
    // Takes away the file of the case before, so what is read below was written by this run. On
    // the first pass there is none, which remove does not treat as an error.
    std::filesystem::remove("TEST.CTL");
    EXPECT_EQ(Run("TEST.CTL\r" + c.keys), 0);
    EXPECT_EQ(dir.read("TEST.CTL"), c.expected);
    EXPECT_EQ(Files(), std::vector<std::string>{"TEST.CTL"});  // nothing left beside it
  }
}

TEST_F(DoorSetupRun, ExtendedKeysAreNoText) {
  // All four pieces are due at once and are delivered in the order of the calls, so the two
  // extended keys fall between "Jo" and "hn".
  FakeLocalKeys("TEST.CTL\rJo");
  FakeLocalExtended(75);  // Left arrow
  FakeLocalExtended(83);  // Del
  FakeLocalKeys("hn\rDoe\rB\rRBBS\r1\rn\ry\r");
  EXPECT_EQ(ProgramRun(DoorSetupMain), 0);
  // The 17 bytes are keyword and blank (11), John (4) and the line end (2), so a stray character
  // in the name would push the line end out of the comparison.
  EXPECT_EQ(dir.read("TEST.CTL").substr(0, 17), "SYSOPFIRST John\r\n");
}

TEST_F(DoorSetupRun, AnswersAreCutTo255Characters) {
  // 45 characters more than are kept. The second check below makes sure they are dropped and do
  // not spill into the answer for the last name.
  const std::string longName(300, 'A');
  EXPECT_EQ(Run("TEST.CTL\r" + longName + "\rb\rc\rRBBS\r1\rN\rY\r"), 0);
  const std::string file = dir.read("TEST.CTL");
  EXPECT_EQ(file.substr(0, file.find("\r\n")), "SYSOPFIRST " + std::string(255, 'A'));
  EXPECT_NE(file.find("\r\nSYSOPLAST b\r\n"), std::string::npos);
}

TEST_F(DoorSetupRun, ReplacesTheWholeOldFile) {
  // MAXTIME, QUIET and the remark are things the interview never asks about. The whole file is
  // compared afterwards, so old lines must not be carried over or merged.
  dir.write("TEST.CTL", "SYSOPFIRST Old\r\nMAXTIME 30\r\nQUIET\r\n; a long file that the new one is shorter than\r\n");
  EXPECT_EQ(Run("TEST.CTL\ra\rb\rc\rRBBS\r1\rn\ry\r"), 0);
  EXPECT_EQ(dir.read("TEST.CTL"), "SYSOPFIRST a\r\nSYSOPLAST b\r\nBBSNAME c\r\nBBSTYPE RBBS\r\nCOMPORT 1\r\n" +
                                      std::string(StatusLines));
  EXPECT_EQ(Files(), std::vector<std::string>{"TEST.CTL"});
}

TEST_F(DoorSetupRun, NamesAreDosNames) {
  // A DOS name finds the file in any letter case, and a backslash is a separator.
  dir.write("doors/tmblr.ctl", "OLD\r\n");
  EXPECT_EQ(Run("DOORS\\TMBLR.CTL\ra\rb\rc\rRBBS\r1\rn\ry\r"), 0);
  // One entry, in its old lower-case spelling, shows that the existing file was rewritten and no
  // DOORS directory was made next to it.
  EXPECT_EQ(Files(), std::vector<std::string>{"doors/tmblr.ctl"});
  EXPECT_EQ(dir.read("doors/tmblr.ctl").substr(0, 14), "SYSOPFIRST a\r\n");
  EXPECT_EQ(ScreenRow(4), "\xFE Writing DOORS\\TMBLR.CTL");  // the name as typed
}

TEST_F(DoorSetupRun, BlanksAroundTheFileNameAreCut) {
  // Unlike the answers, which keep their blanks, the file name loses spaces and tabs at both ends.
  EXPECT_EQ(Run(" \t TEST.CTL  \ra\rb\rc\rRBBS\r1\rn\ry\r"), 0);
  EXPECT_EQ(Files(), std::vector<std::string>{"TEST.CTL"});
  EXPECT_EQ(dir.read("TEST.CTL").substr(0, 14), "SYSOPFIRST a\r\n");
  // ScreenRow cuts trailing blanks itself, so this line can only show that the leading ones are
  // gone; the file list above covers both ends.
  EXPECT_EQ(ScreenRow(4), "\xFE Writing TEST.CTL");
}

TEST_F(DoorSetupRun, ALinkedControlFileStaysALinkWithItsTargetRewritten) {
  dir.write("shared/tmblr.ctl", "SYSOPFIRST Old\r\n");
  // Set by chmod, which the umask does not touch, so the mode compared at the end is exactly this
  // one.
  chmod((dir.path + "/shared/tmblr.ctl").c_str(), 0640);
  // The link text is relative to the directory that holds the link. ASSERT is used because without
  // the link the remaining checks would mean nothing.
  ASSERT_EQ(symlink("shared/tmblr.ctl", (dir.path + "/TMBLR.CTL").c_str()), 0);
  EXPECT_EQ(Run("TMBLR.CTL\ra\rb\rc\rRBBS\r1\rn\ry\r"), 0);
  // If the link had been replaced by a plain file, read_symlink would throw and the test would
  // fail.
  EXPECT_EQ(std::filesystem::read_symlink(dir.path + "/TMBLR.CTL"), "shared/tmblr.ctl");
  EXPECT_EQ(dir.read("shared/tmblr.ctl"), "SYSOPFIRST a\r\nSYSOPLAST b\r\nBBSNAME c\r\nBBSTYPE RBBS\r\n"
                                          "COMPORT 1\r\n" + std::string(StatusLines));
  EXPECT_EQ(std::filesystem::status(dir.path + "/shared/tmblr.ctl").permissions(),
            std::filesystem::perms(0640));
  // Nothing left beside the link or its target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2);
  // The iterator counts entries of any kind: only the target here, and the link plus the shared
  // directory one level up. Files() would not do, as it follows the link and lists both names.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path + "/shared"), {}), 1);
}

// ---------------------------------------------------------------- breaking off

struct BreakCase {
  const char* what;
  std::string keys;
  bool named;  // broken off after the file name was taken
};

// An interview breaks off when the keys run out or at \x03, and the keys after \x03 must not be
// taken as answers. In "TEST.C\x03L\r" it comes before Enter, so no name was taken and named is
// false. Six finished answers still write nothing, whereas a seventh typed without Enter completes
// the file, as FileCases shows.
const BreakCase BreakCases[] = {
    {"input ends at the file name", "", false},
    {"input ends after the file name", "TEST.CTL\r", true},
    {"input ends after three answers", "TEST.CTL\rJohn\rDoe\rThe Vault\r", true},
    {"input ends before the colour question", "TEST.CTL\rJohn\rDoe\rThe Vault\rRBBS\r1\rY\r", true},
    {"Ctrl-C at the file name", "TEST.C\x03L\rJohn\r", false},
    {"Ctrl-C in the middle of an answer", "TEST.CTL\rJohn\rDoe\rThe Va\x03ult\rRBBS\r1\rY\rN\r", true},
    {"Ctrl-C at the last question", "TEST.CTL\rJohn\rDoe\rThe Vault\rRBBS\r1\rY\r\x03", true},
};

// The one line that says what became of the file: none named yet, the old
// one kept, or no new one written.
std::string BrokenOffLine(const BreakCase& c, bool old) {
  // Tested before old: with no name taken, the message is the same even if a TEST.CTL lies in the
  // directory.
  if (!c.named) return "Setup broken off; nothing written.";
  return old ? "Setup broken off; TEST.CTL kept as it was." : "Setup broken off; TEST.CTL not written.";
}

TEST_F(DoorSetupRun, BreakingOffLeavesTheOldFileAsItWas) {
  const std::string old = "SYSOPFIRST Old\r\nBBSTYPE WWIV\r\nINTERNAL\r\n";
  for (const BreakCase& c : BreakCases) {
    SCOPED_TRACE(c.what);
    HingewayResetForTest();
    // Written anew on each pass, so damage done by one case cannot show up as a failure of the
    // next.
    dir.write("TEST.CTL", old);
    EXPECT_EQ(Run(c.keys), 1);
    EXPECT_EQ(dir.read("TEST.CTL"), old);
    EXPECT_EQ(Files(), std::vector<std::string>{"TEST.CTL"});
    // The row is searched for because it depends on the screen the interview had reached. A
    // failure prints the whole screen.
    EXPECT_NE(RowOf(BrokenOffLine(c, true)), 0) << ScreenText();
  }
}

TEST_F(DoorSetupRun, BreakingOffCreatesNoNewFile) {
  for (const BreakCase& c : BreakCases) {
    SCOPED_TRACE(c.what);
    HingewayResetForTest();
    EXPECT_EQ(Run(c.keys), 1);
    // No case may leave anything behind, so the directory needs no clearing between passes. The
    // empty list also rules out a temporary file.
    EXPECT_EQ(Files(), std::vector<std::string>{});
    EXPECT_NE(RowOf(BrokenOffLine(c, false)), 0) << ScreenText();
  }
}

TEST_F(DoorSetupRun, AStopRequestLeavesTheOldFileAsItWas) {
  // SIGTERM or a hang-up of the sysop's terminal while the program waits for a key.
  dir.write("TEST.CTL", "OLD\r\n");
  FakeLocalKeys("TEST.CTL\rJohn\r");
  // With the hang-up left on, the run would end because its input ended. Switched off, the stop
  // request is the way out, and a program that ignored it would run into the idle limit and throw.
  // Both settings must follow SetUp, which replaces Fake.
  Fake.hangUpWhenScriptEnds = false;
  // FakeIdle calls this just before ProgramCheckTerminate, so the request takes effect in the same
  // wait.
  Fake.onIdle = [] { ProgramRequestTerminate(); };
  // A requested stop exits with 0, while an interview broken off exits with 1.
  EXPECT_EQ(ProgramRun(DoorSetupMain), 0);
  EXPECT_EQ(dir.read("TEST.CTL"), "OLD\r\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"TEST.CTL"});
}

// ---------------------------------------------------------------- bad names

struct NameErrorCase {
  const char* what;
  std::string name;
  // Both the exit code of the program and the number in the report.
  int code;
  const char* report;
};

// The report repeats the name in brackets as typed, backslash included; for an empty name the
// brackets are left out too.
const NameErrorCase NameErrorCases[] = {
    {"missing directory", "nodir\\X.CTL", 3, "Runtime error 3: Path not found (nodir\\X.CTL)"},
    {"a directory", "sub", 5, "Runtime error 5: File access denied (sub)"},
    {"empty name", "", 2, "Runtime error 2: File not found"},
};

TEST_F(DoorSetupRun, ANameThatCannotBeCreatedStopsAtOnce) {
  // Writing this file also creates the directory sub, which the second case gives as a file name.
  // It must be the sole file left after each case.
  dir.write("sub/keep.ctl", "KEEP\r\n");
  for (const NameErrorCase& c : NameErrorCases) {
    SCOPED_TRACE(c.what);
    HingewayResetForTest();
    // A full set of answers follows the name, so a program that carried on would have all it needs
    // to finish and would not return the error code.
    EXPECT_EQ(Run(c.name + "\rJohn\rDoe\rB\rRBBS\r1\rY\rN\r"), c.code);
    const int row = RowOf("Runtime error");
    // ASSERT leaves the test here, before ScreenRow is asked for row 0.
    ASSERT_NE(row, 0) << ScreenText();
    EXPECT_EQ(ScreenRow(row), c.report);
    EXPECT_EQ(RowOf("SysOps First Name"), 0);  // no question after the name
    EXPECT_EQ(Files(), std::vector<std::string>{"sub/keep.ctl"});
  }
}

// ---------------------------------------------------------------- screens

struct ScreenLine {
  int row;
  std::string text;  // the whole row, trailing blanks cut
  uint8_t attr;      // at column 1
};

void ExpectRows(const std::vector<ScreenLine>& lines) {
  for (const ScreenLine& l : lines) {
    SCOPED_TRACE("row " + std::to_string(l.row));
    // Trailing blanks are cut from the row, so a prompt still waiting for its answer is listed as
    // ending in "->".
    EXPECT_EQ(ScreenRow(l.row), l.text);
    // The colour of an empty row is not compared; the tables give 0 there as a filler.
    if (!l.text.empty()) {
      EXPECT_EQ(ScreenAttr(1, l.row), l.attr);
    }
  }
}

TEST_F(DoorSetupRun, FirstScreenShowsTitleSuggestionsAndNamePrompt) {
  // The keys end with the file name, so the interview stops at the first question and this screen
  // is still up to be examined. The exit code is left to the tests for breaking off.
  Run("TEST.CTL\r");
  EXPECT_EQ(ScreenRow(1), "");
  // Only the start of the row is compared, because a credit may follow the title.
  EXPECT_EQ(ScreenRow(2).rfind(TitleV1, 0), 0u) << ScreenRow(2);
  EXPECT_EQ(ScreenAttr(1, 2), Blue);
  ExpectRows({
      {3, "", 0},
      {4, "", 0},
      {5, "\xFE TMBLR.CTL   - Tumblerock", Yellow},
      {6, "\xFE ROSTERS.CTL - The \xAD" "Local Rosters Door!", Yellow},
      {7, "\xFE JOKERZ.CTL  - Jokerz Wild", Yellow},
      {8, "", 0},
      {9, "", 0},
      {10, "Name Of Configuration File -> TEST.CTL", Yellow},
      {11, "SysOps First Name ->", Yellow},
  });
  EXPECT_EQ(ConsoleCharAt(21, 6), 173);  // the inverted exclamation mark
  EXPECT_EQ(ConsoleCharAt(1, 5), 254);   // the square
  // The prompt with its closing blank fills columns 1 to 30, so the eight characters of TEST.CTL
  // stand in 31 to 38. Both ends are checked, and column 30 must still have the prompt's colour.
  EXPECT_EQ(ScreenAttr(31, 10), LightRed);  // the typed name
  EXPECT_EQ(ScreenAttr(38, 10), LightRed);
  EXPECT_EQ(ScreenAttr(30, 10), Yellow);
}

TEST_F(DoorSetupRun, NameQuestionsFollowOneAnotherInYellowAndLightRed) {
  Run("TEST.CTL\rJohn\rDoe\r");
  ExpectRows({
      {11, "SysOps First Name -> John", Yellow},
      {12, "SysOps Last Name -> Doe", Yellow},
      {13, "BBS Name ->", Yellow},
  });
  // "SysOps First Name -> " is 21 characters long, so the answer starts in column 22. The next
  // prompt is one shorter and its answer starts in 21.
  EXPECT_EQ(ScreenAttr(22, 11), LightRed);
  EXPECT_EQ(ScreenAttr(21, 12), LightRed);
}

TEST_F(DoorSetupRun, BbsTypeScreenShowsTheTenTypesAndTheAnswerInLightBlue) {
  // Typed in lower case to show that the type is echoed as typed and not turned into the spelling
  // of the list.
  Run("TEST.CTL\rJohn\rDoe\rThe Vault\rpcb14\r");
  ExpectRows({
      {1, "                    RBBS - Rbbs-Pc version 16.1+ (uses DORINFOx.DEF)", LightBlue},
      {2, "                    QUICK - Quickbbs; Uses DORINFOx.DEF (same as above)", LightBlue},
      {3, "                    PCB12 - Pcboard version 12", LightBlue},
      {4, "                     WWIV - WWIV bbs (uses chain.txt)", LightBlue},
      {5, "                  PHOENIX - Phoenix bbs", LightBlue},
      {6, "                  WILDCAT - Wildcat bbs", LightBlue},
      {7, "                    PCB14 - Pcboard version 14 (not fully tested)", LightBlue},
      {8, "                  DOORSYS - The DOOR.SYS format (wildcat 3.0, TAG, etc)", LightBlue},
      {9, "                 SPITFIRE - Spitfires drop file (SFDOORS.DAT)", LightBlue},
      {10, "                   BBSDEV - The BBSDEV.DRP format (ENiGMA, Synchronet, etc)", LightBlue},
      {11, "", 0},
      {12, "", 0},
      {13, "BBS Type -> pcb14", Yellow},
      {14, "Comport ->", Yellow},
  });
  // The prompt takes 12 columns, so the five characters of the answer stand in 13 to 17.
  EXPECT_EQ(ScreenAttr(13, 13), LightBlue);  // this answer alone is light blue
  EXPECT_EQ(ScreenAttr(17, 13), LightBlue);
  EXPECT_EQ(ScreenAttr(21, 1), LightBlue);   // the text after the leading blanks
  EXPECT_EQ(RowOf("SysOps"), 0);             // the screen was cleared
}

TEST_F(DoorSetupRun, InternalScreenExplainsAndAsksBothQuestions) {
  // Six answers leave the colour question open, which keeps this screen from being replaced by the
  // closing one.
  Run("TEST.CTL\rJohn\rDoe\rThe Vault\rRBBS\r2\rY\r");
  ExpectRows({
      {1, "Selecting this option will cause hingeway to use it's internal", LightBlue},
      {2, "buffered comm routines. If you do not have a fossil, it is a good", LightBlue},
      {3, "idea to use this option.", LightBlue},
      {4, "", 0},
      {5, "", 0},
      {6, "Internal (Y/N) -> Y", Yellow},
      {7, "Do you have COLOR? (Y/N) ->", Yellow},
  });
  // "Internal (Y/N) -> " takes 18 columns; the answer follows in 19.
  EXPECT_EQ(ScreenAttr(19, 6), LightRed);
  // The comport question came just before, so its absence shows that the screen was cleared in
  // between.
  EXPECT_EQ(RowOf("Comport"), 0);
}

TEST_F(DoorSetupRun, ClosingScreenNamesTheFileAndEndsInRed) {
  EXPECT_EQ(Run("TEST.CTL\rJohn\rDoe\rThe Vault\rRBBS\r2\rY\rN\r"), 0);
  // Unlike the first screen, the closing title stands on the top row.
  const std::string title = ScreenRow(1);
  // The start of the row is compared, with the whole row printed on failure, since a credit may
  // follow here as well.
  EXPECT_EQ(title.rfind(Title, 0), 0u) << title;
  EXPECT_EQ(title.find("v1.0"), std::string::npos);
  EXPECT_EQ(ScreenAttr(1, 1), Blue);
  ExpectRows({
      {2, "", 0},
      {3, "", 0},
      {4, "\xFE Writing TEST.CTL", Yellow},
      {5, "\xFE Done!", Yellow},
      {6, "", 0},
      {7, "", 0},
  });
  EXPECT_EQ(ScreenAttr(11, 4), Yellow);  // the name, too
  // Any maker's credit lines are red and followed by one empty line.
  int row = 8;
  while (!ScreenRow(row).empty()) EXPECT_EQ(ScreenAttr(1, row++), Red);
}

TEST_F(DoorSetupRun, BothTitlesCarryTheSameCredit) {
  Run("TEST.CTL\r");
  // What follows the title is the credit, which may be empty. Comparing the two remainders works
  // without knowing its text.
  const std::string first = ScreenRow(2).substr(std::string(TitleV1).size());
  // Clears the screen and brings the keyboard back, which the first run ended when its keys ran
  // out.
  HingewayResetForTest();
  Run("TEST.CTL\rJohn\rDoe\rThe Vault\rRBBS\r2\rY\rN\r");
  EXPECT_EQ(ScreenRow(1).substr(std::string(Title).size()), first);
}

}  // namespace
