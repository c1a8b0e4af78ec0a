// Nightly maintenance and prize setup: the local console's lines and the
// files they leave.
#include <gtest/gtest.h>

#include "platform/terminal/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/terminal/keyboard.h"
#include "tests/game/game_test_support.h"
#include "tests/support/as_nobody.h"

using namespace gametest;

namespace {

// Every character the console writes, as a log file would receive it.
std::string Log;
// Installed as ConsoleTeletype. The bytes go into Log as they come, so carriage returns and
// backspaces stay visible there, whereas ScreenRow and ScreenAttr show only what is left on the
// screen.
void Capture(uint8_t c) { Log += char(c); }

// Finds the first screen row, counted from 1, whose whole text equals the given text; a mere
// substring does not match. 0 means no such row, so callers check for it before they ask for the
// row's colours.
int RowOf(const std::string& text) {
  for (int y = 1; y <= 25; ++y)
    if (ScreenRow(y) == text) return y;
  return 0;
}

// A single byte, so it fills column 1 and the text after it begins at column 2. The colour tests
// rely on this when they read columns 1 and 2 separately.
const std::string Block = "\xFE";

}  // namespace

class GameSideModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HingewayResetForTest();
    Log.clear();
    ConsoleTeletype = Capture;
  }
  // The hook is a global pointer. Clearing it keeps later tests in the same program from writing
  // into Log.
  void TearDown() override { ConsoleTeletype = nullptr; }
  TempDir dir;
};

TEST_F(GameSideModesTest, MaintenanceForEachCombinationOfDataFiles) {
  const std::string head = "Running Nightly Maintenance...\r\n\r\n";
  const std::string tail = "\r\nNightly Maintenance Complete!\r\n\r\n";
  const std::string logBlock = Block + " Deleting TMBLR.DAT file...\r\n" + Block + " Done!\r\n";
  // The leading blank line belongs to this block even when no log block comes before it. With only
  // TMBWIN.DAT present, the head's own blank line is therefore followed by a second one.
  const std::string winBlock = "\r\n" + Block + " Deleting TMBWIN.DAT file...\r\n" + Block + " Done!\r\n";
  struct Case {
    bool log, winners;
    std::string middle;
  } cases[] = {
      {false, false, Block + " No DATA files to delete!\r\n"},
      {true, false, logBlock},
      {false, true, winBlock},
      {true, true, logBlock + winBlock},
  };
  for (const Case& c : cases) {
    // Names the failing case by its two flags, so "10" means a player log without a winner file.
    SCOPED_TRACE(std::to_string(c.log) + std::to_string(c.winners));
    // All cases run inside one fixture, so SetUp's steps are repeated here. Otherwise Log would
    // still hold the previous case's text and the exact comparison would fail.
    HingewayResetForTest();
    Log.clear();
    ConsoleTeletype = Capture;
    if (c.log) dir.write("TMBLR.DAT", PlayerLogBytes({"JANE PUBLIC"}));
    if (c.winners) dir.write("TMBWIN.DAT", WinnerBytes("JANE PUBLIC", 2));
    // The settings and the art file are bystanders: maintenance must leave them alone whichever
    // data files it deletes.
    dir.write("TMBLR.CFG", "USERS.DAT\r\n30\r\n100\r\n");
    dir.write("tmb.ans", "art");
    EXPECT_EQ(ProgramRun(RunMaintenance), 0);
    EXPECT_EQ(Log, head + c.middle + tail);
    EXPECT_FALSE(dir.exists("TMBLR.DAT"));
    EXPECT_FALSE(dir.exists("TMBWIN.DAT"));
    EXPECT_EQ(dir.read("TMBLR.CFG"), "USERS.DAT\r\n30\r\n100\r\n");
    EXPECT_TRUE(dir.exists("tmb.ans"));
  }
}

TEST_F(GameSideModesTest, MaintenanceColours) {
  // An empty file is enough, because its presence and not its content decides whether the deletion
  // lines appear.
  dir.write("TMBWIN.DAT", "");
  EXPECT_EQ(ProgramRun(RunMaintenance), 0);
  EXPECT_EQ(ScreenAttr(1, 1), 7);
  const int row = RowOf(Block + " Deleting TMBWIN.DAT file...");
  ASSERT_GT(row, 0);
  EXPECT_EQ(ScreenAttr(1, row), 4);   // red block
  EXPECT_EQ(ScreenAttr(2, row), 9);   // light blue text
  EXPECT_EQ(ScreenAttr(1, RowOf("Nightly Maintenance Complete!")), 7);

  // The first run has deleted TMBWIN.DAT, so this second run finds no data file and takes the
  // other branch.
  HingewayResetForTest();
  EXPECT_EQ(ProgramRun(RunMaintenance), 0);
  const int none = RowOf(Block + " No DATA files to delete!");
  ASSERT_GT(none, 0);
  EXPECT_EQ(ScreenAttr(1, none), 4);
  EXPECT_EQ(ScreenAttr(2, none), 14);  // yellow
}

TEST_F(GameSideModesTest, PrizeSetupWritesTheThreeAnswers) {
  // The banner ends its own line and adds two empty ones, so whatever follows it on a cleared
  // screen starts on row 4.
  const std::string banner = "\xB0\xB1\xB2\xB1\xB0 RG-Tumblerock Setup v1.3" + std::string(CreditText) + "\r\n\r\n\r\n";
  struct Case {
    std::string keys;
    std::string file;
    // What the console writes for each answer, which can differ from what is stored. A backspace
    // goes out as back, blank, back, so typing "rgx", backspace and "/" logs "rgx\b \b/" while the
    // file gets "rg/".
    std::string echoed[3];
  } cases[] = {
      {"C:\\RG\\DATA\\\r30\r100\r", "C:\\RG\\DATA\\USERS.DAT\r\n30\r\n100\r\n", {"C:\\RG\\DATA\\", "30", "100"}},
      // Not validated: run together, empty and not a number, written as typed.
      {"C:\\RG\\DATA\r\rlots\r", "C:\\RG\\DATAUSERS.DAT\r\n\r\nlots\r\n", {"C:\\RG\\DATA", "", "lots"}},
      // Backspace edits the answer.
      {"/srv/rgx\b/\r-5\r7\r", "/srv/rg/USERS.DAT\r\n-5\r\n7\r\n", {"/srv/rgx\b \b/", "-5", "7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    HingewayResetForTest();
    Log.clear();
    ConsoleTeletype = Capture;
    dir.write("TMBLR.CFG", "OLD\r\n1\r\n2\r\n");
    FakeLocalKeys(c.keys);
    EXPECT_EQ(ProgramRun(RunPrizeSetup), 0);
    EXPECT_EQ(dir.read("TMBLR.CFG"), c.file);
    EXPECT_FALSE(dir.exists("TMBLR.NEW"));
    // The banner comes twice, before the questions and again before the "Writing" line. Log holds
    // no bytes for the clearing of the screen in between; only the colour test below, which finds
    // the second banner on row 1, shows it.
    const std::string expected =
        banner + "Enter your Renegade DATAFILE directory.\r\n" + "\r\n" + "Example:  C:\\RG\\DATA\\\r\n" + "\r\n\r\n" +
        "Datafile Path -> " + c.echoed[0] + "\r\n" + "\r\n" +
        "How many MINUTES do you want to award the user when he wins?\r\n" + ": " + c.echoed[1] + "\r\n" + "\r\n" +
        "How many FILE POINTS do you want to award the user when he wins?\r\n" + ": " + c.echoed[2] + "\r\n" +
        banner + Block + " Writing TMBLR.CFG : Done.\r\n" + "\r\n\r\n" +
        "Call us for more Renegade utilities & Doors!\r\n" + "\r\n";
    EXPECT_EQ(Log, expected);
  }
}

TEST_F(GameSideModesTest, PrizeSetupColours) {
  FakeLocalKeys("D:\\\r5\r6\r");
  EXPECT_EQ(ProgramRun(RunPrizeSetup), 0);
  // The final screen: banner, "Writing", the farewell.
  EXPECT_EQ(ScreenAttr(1, 1), 9);
  EXPECT_EQ(ScreenRow(4), Block + " Writing TMBLR.CFG : Done.");
  EXPECT_EQ(ScreenAttr(1, 4), 14);
  // Column 23 is the D of "Done.": the block is column 1, "Writing" fills 3 to 9, "TMBLR.CFG" 11
  // to 19, and the colon stands at 21.
  EXPECT_EQ(ScreenAttr(23, 4), 12);
  // Two empty rows follow the "Writing" line on row 4, which puts the farewell on row 7.
  EXPECT_EQ(ScreenAttr(1, 7), 11);
}

TEST_F(GameSideModesTest, AnInterruptedPrizeSetupKeepsTheOldSettings) {
  const std::string old = "C:\\RG\\DATA\\USERS.DAT\r\n30\r\n100\r\n";
  dir.write("TMBLR.CFG", old);
  // With this off, running out of keys is not the end of the input. The setup goes on waiting at
  // the third question, which gives onIdle the chance to request the end.
  Fake.hangUpWhenScriptEnds = false;
  FakeLocalKeys("E:\\NEW\\\r45\r");
  // The sysop presses Ctrl-C (a signal) at the third question.
  Fake.onIdle = [] { ProgramRequestTerminate(); };
  // A requested end exits with 0, unlike Ctrl-C typed as a key, which gives ExitBrokenOff in the
  // next test.
  EXPECT_EQ(ProgramRun(RunPrizeSetup), 0);
  // Proves that the setup got as far as the third question, so two new answers were already known
  // and still not written.
  EXPECT_TRUE(Contains(Log, "How many FILE POINTS"));
  EXPECT_EQ(dir.read("TMBLR.CFG"), old);
  EXPECT_FALSE(dir.exists("TMBLR.NEW"));
}

TEST_F(GameSideModesTest, CtrlCAtAQuestionBreaksTheSetupOffAndKeepsTheOldSettings) {
  const std::string old = "C:\\RG\\DATA\\USERS.DAT\r\n30\r\n100\r\n";
  dir.write("TMBLR.CFG", old);
  // Here Ctrl-C arrives as the key byte 3, in the middle of the second answer. The log therefore
  // shows the typed 4 followed by ^C.
  FakeLocalKeys("E:\\NEW\\\r4\x03");
  EXPECT_EQ(ProgramRun(RunPrizeSetup), ExitBrokenOff);
  EXPECT_EQ(dir.read("TMBLR.CFG"), old);
  EXPECT_FALSE(dir.exists("TMBLR.NEW"));
  EXPECT_TRUE(Contains(Log, "4^C\r\n\r\nSetup broken off; TMBLR.CFG kept as it was.\r\n")) << Log;
}

TEST_F(GameSideModesTest, InputEndingBeforeTheLastAnswerKeepsTheOldSettings) {
  const std::string old = "C:\\RG\\DATA\\USERS.DAT\r\n30\r\n100\r\n";
  dir.write("TMBLR.CFG", old);
  FakeLocalKeys("E:\\NEW\\\r45\r");  // the third answer never comes
  EXPECT_EQ(ProgramRun(RunPrizeSetup), ExitBrokenOff);
  EXPECT_EQ(dir.read("TMBLR.CFG"), old);
  EXPECT_FALSE(dir.exists("TMBLR.NEW"));
  // A last answer without its Enter still counts.
  HingewayResetForTest();
  // The first answer is empty, so the stored path is the bare USERS.DAT. The 7 is ended by the end
  // of the input; one typed character is what separates this from the broken-off run above.
  FakeLocalKeys("\r45\r7");
  EXPECT_EQ(ProgramRun(RunPrizeSetup), 0);
  EXPECT_EQ(dir.read("TMBLR.CFG"), "USERS.DAT\r\n45\r\n7\r\n");
}

TEST_F(GameSideModesTest, ASecondPrizeSetupReplacesTheFileWhole) {
  // The old content is longer than the new, so writing over it without cutting the file would
  // leave a visible tail.
  dir.write("TMBLR.CFG", "C:\\VERY\\LONG\\OLD\\DIRECTORY\\NAME\\USERS.DAT\r\n12345\r\n67890\r\n");
  FakeLocalKeys("\r1\r2\r");
  EXPECT_EQ(ProgramRun(RunPrizeSetup), 0);
  EXPECT_EQ(dir.read("TMBLR.CFG"), "USERS.DAT\r\n1\r\n2\r\n");
}

TEST_F(GameSideModesTest, ALinkedPrizeFileStaysALinkWithItsTargetRewritten) {
  dir.write("shared/tmblr.cfg", "OLD\r\n1\r\n2\r\n");
  // An unusual mode, so that a target replaced by a newly created file would show up in the
  // permission check below.
  chmod((dir.path + "/shared/tmblr.cfg").c_str(), 0600);
  const std::string target = dir.path + "/shared/tmblr.cfg";
  // The link's relative name lands in dir.path, because the tests run with that as the current
  // directory.
  ASSERT_EQ(symlink(target.c_str(), "TMBLR.CFG"), 0);
  FakeLocalKeys("D:\\\r5\r6\r");
  EXPECT_EQ(ProgramRun(RunPrizeSetup), 0);
  EXPECT_EQ(std::filesystem::read_symlink(dir.path + "/TMBLR.CFG"), target);
  EXPECT_EQ(dir.read("shared/tmblr.cfg"), "D:\\USERS.DAT\r\n5\r\n6\r\n");
  EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0600));
  // Exactly one entry means that no temporary file was left beside the link's target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path + "/shared"), {}), 1);
}

TEST_F(GameSideModesTest, SetupThenMaintenanceThenPlayStartsANewDay) {
  FakeLocalKeys("\r30\r100\r");
  EXPECT_EQ(ProgramRun(RunPrizeSetup), 0);
  dir.write("TMBLR.DAT", PlayerLogBytes({"JANE PUBLIC"}));
  dir.write("TMBWIN.DAT", WinnerBytes("JANE PUBLIC", 1));
  // Each reset stands for the start of a new program run; only the files in dir carry over from
  // one to the next.
  HingewayResetForTest();
  EXPECT_EQ(ProgramRun(RunMaintenance), 0);
  EXPECT_TRUE(dir.exists("TMBLR.CFG"));

  // Yesterday's winner plays again.
  HingewayResetForTest();
  dir.write("USERS.DAT", UsersFile({{"JANE PUBLIC"}}));
  Player player;
  // He plays without opening the vault this time, so any TMBWIN.DAT found afterwards could only be
  // yesterday's.
  player.steps = {Keys("Y"), Keys("N"), WrongEntry, Keys("Q")};
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", true}, player), 0);
  // Equal to a log with one name: the day's list was started afresh, not continued.
  EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes({"JANE PUBLIC"}));
  EXPECT_FALSE(dir.exists("TMBWIN.DAT"));
}

// The real program with answers piped in and its output going to a log, as
// cron or a script runs it.
class GameSideModesProgramTest : public ::testing::Test {
 protected:
  // These tests need the built program. Without TUMBLEROCK_BUILD they are skipped, and a skip in
  // SetUp also keeps the test body from running.
  void SetUp() override {
    const char* build = std::getenv("TUMBLEROCK_BUILD");
    if (!build) GTEST_SKIP() << "TUMBLEROCK_BUILD not set";
    program = std::string(build) + "/tumblerock";
  }
  // Runs the program through the shell in dir, with input as its standard input and both output
  // streams in output.txt. The args are not quoted, so the shell splits them at blanks. Returns
  // the exit code, or -1 if the command did not exit normally.
  int Run(const std::string& args, const std::string& input) {
    dir.write("input.txt", input);
    const std::string command = "cd '" + dir.path + "' && '" + program + "' " + args + " < input.txt > output.txt 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns a wait status and not the exit code itself, so it has to be unpacked
    // before it can be compared.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  TempDir dir;
  std::string program;
};

TEST_F(GameSideModesProgramTest, MaintenanceWritesItsLinesToALog) {
  dir.write("TMBLR.DAT", "");
  EXPECT_EQ(Run("/m", ""), 0);
  EXPECT_FALSE(dir.exists("TMBLR.DAT"));
  const std::string out = dir.read("output.txt");
  // Output sent to a file has plain newlines, where the console hook in the tests above sees
  // "\r\n".
  EXPECT_TRUE(Contains(out, "Running Nightly Maintenance...\n\n"));
  EXPECT_TRUE(Contains(out, " Deleting TMBLR.DAT file...\n"));
  EXPECT_TRUE(Contains(out, "\nNightly Maintenance Complete!\n"));
}

TEST_F(GameSideModesProgramTest, PrizeSetupTakesPipedAnswers) {
  // Piped lines end in "\n" and not in Enter's "\r", yet the settings file is still written with
  // "\r\n".
  EXPECT_EQ(Run("/C", "/srv/rg/data/\n25\n-3\n"), 0);
  EXPECT_EQ(dir.read("TMBLR.CFG"), "/srv/rg/data/USERS.DAT\r\n25\r\n-3\r\n");
  EXPECT_TRUE(Contains(dir.read("output.txt"), " Writing TMBLR.CFG : Done.\n"));
}

// As an ordinary user (nobody, when the tests run as root) in a door
// directory of its own: every error names TMBLR.CFG, a read-only file is not
// replaced, and a file in a directory closed to new files is written over.
TEST_F(GameSideModesProgramTest, PrizeSetupRespectsTheFileAndNamesItInEveryError) {
  struct Case {
    const char* what;
    const char* old;  // TMBLR.CFG before, or none
    mode_t fileMode, dirMode;
    const char* input;
    int code;
    const char* said;   // in the output
    const char* after;  // TMBLR.CFG after, or none
  } cases[] = {
      {"a read-only file", "OLD\r\n", 0444, 0777, "D:\\\n1\n2\n", 5,
       "Runtime error 5: File access denied (TMBLR.CFG)", "OLD\r\n"},
      {"no file, a closed directory", nullptr, 0, 0555, "D:\\\n1\n2\n", 5,
       "Runtime error 5: File access denied (TMBLR.CFG)", nullptr},
      {"a writable file, a closed directory", "OLD SETTINGS\r\n", 0666, 0555, "D:\\\n1\n2\n", 0,
       " Writing TMBLR.CFG : Done.", "D:\\USERS.DAT\r\n1\r\n2\r\n"},
      {"answers ending early", "OLD\r\n", 0666, 0777, "D:\\\n", 1, "\nSetup broken off; TMBLR.CFG kept as it was.\n",
       "OLD\r\n"},
      {"answers ending early, no file", nullptr, 0, 0777, "", 1, "\nSetup broken off; TMBLR.CFG not written.\n",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrepareDirectoryForNobody(dir, "door", "TMBLR.CFG", c.old, c.fileMode, c.dirMode);
    // Input and output stay outside the door directory. The outer shell opens them, so the door's
    // closed mode does not matter to them, and they do not disturb the count of its entries at the
    // end.
    dir.write("input.txt", c.input);
    const std::string command = "cd '" + dir.path + "/door' && " + AsNobodyPrefix() + "'" + program +
                                "' /C < ../input.txt > ../output.txt 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.code);
    const std::string out = dir.read("output.txt");
    EXPECT_TRUE(Contains(out, c.said)) << out;
    // The user knows only TMBLR.CFG, so no message may mention the working name.
    EXPECT_FALSE(Contains(out, "TMBLR.NEW")) << out;
    // A file that cannot be written is reported at once, before the user has typed three answers
    // for nothing.
    if (c.code == 5) {
      EXPECT_FALSE(Contains(out, "Datafile Path")) << out;  // before the first question
    }
    // Mode 0555 lets an ordinary user neither add nor remove entries. Opening the directory again
    // allows it to be cleared away afterwards.
    chmod((dir.path + "/door").c_str(), 0755);
    if (c.after) {
      EXPECT_EQ(dir.read("door/TMBLR.CFG"), c.after);
    } else {
      EXPECT_FALSE(dir.exists("door/TMBLR.CFG"));
    }
    // The directory holds TMBLR.CFG where one is expected and is otherwise empty, so no case
    // leaves a working file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path + "/door"), {}), c.after ? 1 : 0);
  }
}
