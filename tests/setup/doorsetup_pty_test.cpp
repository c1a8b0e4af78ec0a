// The doorsetup program itself: on a pseudo-terminal seen through a terminal
// emulator, as the sysop sees it, and with its answers piped in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/as_nobody.h"
#include "tests/support/fake_platform.h"
#include "tests/support/pty_screen.h"

namespace {

// PC text colour numbers, compared directly with a PtyCell's foreground; the light colours are the
// plain ones plus 8, as blue 1 and light blue 9.
constexpr int Blue = 1, Red = 4, LightBlue = 9, LightRed = 12, Yellow = 14;
// These lines close every control file the tests expect, whatever was answered.
constexpr char StatusLines[] = "STATUS ON\r\nSTATFORE 0\r\nSTATBACK 7\r\n";

std::string Doorsetup() { return TestBuildDir() + "/doorsetup"; }

// Each test gets its own directory, which is also the program's working directory, so Files()
// shows whatever a run left behind, stray temporary files included.
struct DoorSetupProgram : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    HingewayResetForTest();
    ASSERT_TRUE(std::filesystem::exists(Doorsetup())) << Doorsetup() << " is not built";
  }

  bool Start(PtyScreen& s) {
    PtyOptions o;
    o.program = Doorsetup();
    // A fixed locale and terminal type keep the expected characters and colours independent of the
    // environment the tests run in.
    o.env = {"LC_ALL=C.UTF-8", "TERM=xterm"};
    o.workingDir = dir.path;
    const bool started = PtyStart(s, o);
    // Not an ASSERT, which needs a function returning void; the callers assert on the result
    // instead.
    EXPECT_TRUE(started) << s.error;
    return started;
  }

  // Types an answer once its question shows.
  void Answer(PtyScreen& s, const std::string& question, const std::string& keys) {
    // A failure here only leaves Answer; the calling test carries on with its next step.
    ASSERT_TRUE(PtyWaitForText(s, question)) << "waiting for " << question << "\n" << PtyScreenText(s);
    PtySend(s, keys);
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename());
    // A directory iterator promises no order, so the names are sorted to compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs the program with standard input and output not a terminal (as
  // prefix says: another user, for one).
  int Piped(const std::string& input, std::string& output, const std::string& prefix = "") {
    dir.write("input.txt", input);
    // The shell opens both redirected files before it runs the command, so a prefix that changes
    // user needs no rights to them. The prefix stands directly before the quoted program and must
    // bring its own trailing space.
    const std::string command = "cd '" + dir.path + "' && LC_ALL=C.UTF-8 " + prefix + "'" + Doorsetup() +
                                "' < input.txt > output.txt 2>&1";
    const int status = std::system(command.c_str());
    output = dir.read("output.txt");
    // Both helper files go before the caller looks at Files(), which should list only what the
    // program made.
    std::filesystem::remove(std::filesystem::path(dir.path) / "input.txt");
    std::filesystem::remove(std::filesystem::path(dir.path) / "output.txt");
    // A run without a normal exit status gives -1, which equals no code the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Columns and rows count from 1. The background must be black in every cell checked, so only the
// foreground is passed in.
void ExpectColour(const PtyScreen& s, int column, int row, int colour) {
  const PtyCell c = PtyCellAt(s, column, row);
  EXPECT_EQ(c.foreground, colour) << "at " << column << "," << row << " '" << c.text << "'";
  EXPECT_EQ(c.background, 0) << "at " << column << "," << row;
}

TEST_F(DoorSetupProgram, TheInterviewAsTheSysopSeesIt) {
  PtyScreen s;
  ASSERT_TRUE(Start(s));

  ASSERT_TRUE(PtyWaitForText(s, "Name Of Configuration File -> ")) << PtyScreenText(s);
  EXPECT_TRUE(s.altScreen);
  // rfind with position 0 tests for a prefix only; the rest of the row is free.
  EXPECT_EQ(PtyRow(s, 2).rfind("The Universal Halvane Door Setup v1.0", 0), 0u) << PtyRow(s, 2);
  ExpectColour(s, 1, 2, Blue);
  EXPECT_EQ(PtyRow(s, 5), "■ TMBLR.CTL   - Tumblerock");
  EXPECT_EQ(PtyRow(s, 6), "■ ROSTERS.CTL - The ¡Local Rosters Door!");
  EXPECT_EQ(PtyRow(s, 7), "■ JOKERZ.CTL  - Jokerz Wild");
  EXPECT_EQ(PtyCellAt(s, 1, 5).ch, U'\u25A0');
  // The name, the dash and "The " fill the row up to column 20, so the inverted exclamation mark
  // is at 21.
  EXPECT_EQ(PtyCellAt(s, 21, 6).ch, U'\u00A1');
  ExpectColour(s, 1, 5, Yellow);
  ExpectColour(s, 1, 10, Yellow);
  int column = 0, row = 0;
  PtyCursor(s, column, row);
  // The prompt is 30 characters long with its final blank, which puts the cursor at column 31.
  EXPECT_EQ(row, 10);
  EXPECT_EQ(column, 31);  // right after the prompt

  // UTF-8 typed text is shown and stored in CP437; a Delete key edits.
  PtySend(s, "TEST.CTL\r");
  Answer(s, "SysOps First Name -> ", "Jos\xC3\xA9\r");
  ASSERT_TRUE(PtyWaitForText(s, "SysOps First Name -> José"));
  // The answer's first letter: this prompt takes 21 columns, and the question is on the row below
  // the file name's.
  ExpectColour(s, 22, 11, LightRed);
  Answer(s, "SysOps Last Name -> ", "\xCE\xA9mega\r");
  Answer(s, "BBS Name -> ", "Caf\xC3\xA9 \xE2\x82\xAC 5\r");  // the euro sign is no CP437
  ASSERT_TRUE(PtyWaitForText(s, "BBS Type -> ")) << PtyScreenText(s);
  EXPECT_EQ(PtyRow(s, 1), "                    RBBS - Rbbs-Pc version 16.1+ (uses DORINFOx.DEF)");
  EXPECT_EQ(PtyRow(s, 9), "                 SPITFIRE - Spitfires drop file (SFDOORS.DAT)");
  EXPECT_EQ(PtyRow(s, 10), "                   BBSDEV - The BBSDEV.DRP format (ENiGMA, Synchronet, etc)");
  ExpectColour(s, 21, 1, LightBlue);
  // The type list starts on a cleared screen, so no earlier question may be left on it.
  EXPECT_EQ(PtyScreenText(s).find("SysOps"), std::string::npos);
  PtySend(s, "pcb14\r");
  ASSERT_TRUE(PtyWaitForText(s, "BBS Type -> pcb14"));
  ExpectColour(s, 13, 13, LightBlue);  // this answer alone is typed in light blue
  // Three deletes take COM away again and leave 2. The literal is split because "\x7f2" would be
  // read as one longer hex escape.
  Answer(s, "Comport -> ", "COM\x7f\x7f\x7f" "2\r");
  ASSERT_TRUE(PtyWaitForText(s, "Internal (Y/N) -> ")) << PtyScreenText(s);
  EXPECT_EQ(PtyRow(s, 1), "Selecting this option will cause hingeway to use it's internal");
  ExpectColour(s, 1, 1, LightBlue);
  PtySend(s, "y\r");
  Answer(s, "Do you have COLOR? (Y/N) -> ", "n\r");

  // The closing screen shows before the program gives the terminal back.
  ASSERT_TRUE(PtyWaitForText(s, "■ Done!")) << PtyScreenText(s);
  EXPECT_EQ(PtyRow(s, 4), "■ Writing TEST.CTL");
  ExpectColour(s, 1, 4, Yellow);
  ExpectColour(s, 1, 5, Yellow);
  EXPECT_EQ(PtyRow(s, 1).rfind("The Universal Halvane Door Setup", 0), 0u) << PtyRow(s, 1);
  // The closing heading leaves out the version number that the opening one shows.
  EXPECT_EQ(PtyRow(s, 1).find("v1.0"), std::string::npos);
  // Checks the text from row 8 down and stops at the first empty row.
  for (int r = 8; !PtyRow(s, r).empty(); ++r) ExpectColour(s, 1, r, Red);

  // The terminal is given back only after the closing screen, so its state is checked once the
  // program has ended.
  ASSERT_TRUE(PtyWaitForExit(s));
  EXPECT_EQ(s.exitCode, 0);
  EXPECT_FALSE(s.altScreen);
  EXPECT_TRUE(s.cursorVisible);
  // In CP437 é is 82 and Ω is EA, while the euro sign was stored as a question mark. The y to
  // Internal wrote INTERNAL and the n to COLOR wrote MONO.
  EXPECT_EQ(dir.read("TEST.CTL"),
            "SYSOPFIRST Jos\x82\r\nSYSOPLAST \xEAmega\r\nBBSNAME Caf\x82 ? 5\r\nBBSTYPE pcb14\r\n"
            "COMPORT 2\r\nINTERNAL\r\nMONO\r\n" + std::string(StatusLines));
  EXPECT_EQ(Files(), std::vector<std::string>{"TEST.CTL"});
}

TEST_F(DoorSetupProgram, CtrlCBreaksOffAndKeepsTheOldFile) {
  dir.write("TEST.CTL", "OLD\r\n");
  PtyScreen s;
  ASSERT_TRUE(Start(s));
  Answer(s, "Name Of Configuration File -> ", "TEST.CTL\r");
  Answer(s, "SysOps First Name -> ", "John\r");
  // Ctrl-C arrives in the middle of an answer, with no Enter before it. The old file can only
  // survive if nothing is written to it while questions are still open.
  Answer(s, "SysOps Last Name -> ", "Do\x03");
  ASSERT_TRUE(PtyWaitForExit(s));
  EXPECT_EQ(s.exitCode, 1);
  EXPECT_FALSE(s.altScreen);
  EXPECT_EQ(dir.read("TEST.CTL"), "OLD\r\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"TEST.CTL"});
}

TEST_F(DoorSetupProgram, AHangUpKeepsTheOldFile) {
  dir.write("TEST.CTL", "OLD\r\n");
  PtyScreen s;
  ASSERT_TRUE(Start(s));
  Answer(s, "Name Of Configuration File -> ", "TEST.CTL\r");
  Answer(s, "SysOps First Name -> ", "John\r");
  ASSERT_TRUE(PtyWaitForText(s, "SysOps Last Name -> "));
  PtyStop(s);  // the sysop's terminal window closes
  EXPECT_TRUE(s.exited);
  // Any exit code will do except 137, that is 128 + 9, which would mean it had to be killed.
  EXPECT_NE(s.exitCode, 128 + SIGKILL);  // it ended by itself
  EXPECT_EQ(dir.read("TEST.CTL"), "OLD\r\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"TEST.CTL"});
}

TEST_F(DoorSetupProgram, AMissingDirectoryIsReportedWithItsErrorNumber) {
  PtyScreen s;
  ASSERT_TRUE(Start(s));
  // The backslash counts as a directory separator: the path is refused, and no file with a
  // backslash in its name appears. The exit code equals the runtime error number.
  Answer(s, "Name Of Configuration File -> ", "NODIR\\TEST.CTL\r");
  ASSERT_TRUE(PtyWaitForText(s, "Runtime error 3: Path not found (NODIR\\TEST.CTL)")) << PtyScreenText(s);
  ASSERT_TRUE(PtyWaitForExit(s));
  EXPECT_EQ(s.exitCode, 3);
  EXPECT_EQ(Files(), std::vector<std::string>{});
}

// ---------------------------------------------------------------- piped

TEST_F(DoorSetupProgram, PipedAnswersWriteTheFile) {
  std::string out;
  // LF and CR LF line ends alike; UTF-8 text turned into CP437.
  EXPECT_EQ(Piped("TEST.CTL\nJos\xC3\xA9\r\nDoe\n\nFIDO\n1\nyes\nN\n", out), 0);
  // The empty fourth answer still writes BBSNAME with its blank. The "yes" to Internal writes no
  // INTERNAL line, unlike the single y in the interview above.
  EXPECT_EQ(dir.read("TEST.CTL"), "SYSOPFIRST Jos\x82\r\nSYSOPLAST Doe\r\nBBSNAME \r\nBBSTYPE FIDO\r\n"
                                  "COMPORT 1\r\nMONO\r\n" + std::string(StatusLines));
  EXPECT_EQ(Files(), std::vector<std::string>{"TEST.CTL"});
  // The screens still reach standard output, as lines.
  EXPECT_NE(out.find("■ ROSTERS.CTL - The ¡Local Rosters Door!\n"), std::string::npos) << out;
  // No terminal echoes piped input, so the answers can only be in this file if the program writes
  // them after its prompts.
  EXPECT_NE(out.find("Name Of Configuration File -> TEST.CTL\n"), std::string::npos) << out;
  EXPECT_NE(out.find("SysOps First Name -> José\n"), std::string::npos) << out;
  EXPECT_NE(out.find("                 SPITFIRE - Spitfires drop file (SFDOORS.DAT)\n"), std::string::npos);
  EXPECT_NE(out.find("■ Writing TEST.CTL\n■ Done!\n"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);  // no cursor control in a file
}

TEST_F(DoorSetupProgram, PipedInputThatEndsEarlyKeepsTheOldFile) {
  dir.write("TEST.CTL", "OLD\r\n");
  std::string out;
  // The input ends after three answers, with the BBS name still to come; the exit code is 1, as
  // after Ctrl-C.
  EXPECT_EQ(Piped("TEST.CTL\nJohn\nDoe\n", out), 1);
  EXPECT_EQ(dir.read("TEST.CTL"), "OLD\r\n");
  EXPECT_EQ(Files(), std::vector<std::string>{"TEST.CTL"});
  // The leading line feed puts the message on a line of its own, clear of the unanswered prompt.
  EXPECT_NE(out.find("\nSetup broken off; TEST.CTL kept as it was.\n"), std::string::npos) << out;
}

TEST_F(DoorSetupProgram, PipedNameInAMissingDirectoryEndsWithError3) {
  std::string out;
  EXPECT_EQ(Piped("nodir/TEST.CTL\nJohn\n", out), 3);
  EXPECT_NE(out.find("Runtime error 3: Path not found (nodir/TEST.CTL)"), std::string::npos) << out;
  // The path is checked as soon as it is given, so John is never asked for.
  EXPECT_EQ(out.find("SysOps First Name"), std::string::npos) << out;
  EXPECT_EQ(Files(), std::vector<std::string>{});
}

// As an ordinary user (nobody, when the tests run as root): a read-only
// control file is not replaced, a closed directory takes no new file, and a
// writable file in a closed directory is written over; errors name the file.
TEST_F(DoorSetupProgram, PipedSetupRespectsTheFileAndNamesItInEveryError) {
  // Where rewritten is false, the refusal must come straight after the name and leave the
  // directory as it was.
  struct Case {
    const char* what;
    const char* old;  // door/TEST.CTL before, or none
    mode_t fileMode, dirMode;
    int code;
    const char* said;
    bool rewritten;
  } cases[] = {
      {"a read-only file", "OLD\r\n", 0444, 0777, 5, "Runtime error 5: File access denied (door/TEST.CTL)", false},
      {"no file, a closed directory", nullptr, 0, 0555, 5, "Runtime error 5: File access denied (door/TEST.CTL)",
       false},
      {"a writable file, a closed directory", "OLD, LONGER THAN ANY NEW LINE OF IT\r\n", 0666, 0555, 0,
       "■ Writing door/TEST.CTL\n■ Done!\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrepareDirectoryForNobody(dir, "door", "TEST.CTL", c.old, c.fileMode, c.dirMode);
    std::string out;
    // N to Internal and Y to COLOR add no line, so the file expected below goes from COMPORT
    // straight to the status lines.
    EXPECT_EQ(Piped("door/TEST.CTL\nJohn\nDoe\nB\nRBBS\n1\nN\nY\n", out, AsNobodyPrefix()), c.code);
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    // Makes the directory writable to its owner again, since removing an entry needs write
    // permission on the directory, not on the file.
    chmod((dir.path + "/door").c_str(), 0755);
    if (c.rewritten) {
      EXPECT_EQ(dir.read("door/TEST.CTL"), "SYSOPFIRST John\r\nSYSOPLAST Doe\r\nBBSNAME B\r\nBBSTYPE RBBS\r\n"
                                           "COMPORT 1\r\n" + std::string(StatusLines));
    } else {
      EXPECT_EQ(out.find("SysOps First Name"), std::string::npos) << out;  // no question after the name
      // A missing file and a null old both become an empty string, so the case without a file
      // passes the same comparison.
      EXPECT_EQ(dir.exists("door/TEST.CTL") ? dir.read("door/TEST.CTL") : "", c.old ? c.old : "");
    }
    // The braces make an end iterator, so this counts the entries: one if there was a file before,
    // otherwise none. A leftover temporary file would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path + "/door"), {}), c.old ? 1 : 0);
  }
}

}  // namespace
