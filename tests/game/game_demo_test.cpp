// The demo directory's screens fit around the game's fixed places, and whole
// runs of the play mode from start-up to the exit steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ansi/ansi.h"
#include "tests/game/game_test_support.h"

using namespace gametest;

namespace {

// Plays the game against a temporary copy of the demo directory and checks what lands on the
// screen and in the files. The fixture copies the files listed here and resets the kit, then a
// scripted caller answers the game's questions. A step is either fixed keys or a function that
// first captures the screen and then returns its keys. Captures are kept in local vectors and
// compared once the run is over. The layout tests need the local ANSI interpreter, while the whole
// runs go by exit codes and file bytes.
const char* const DemoFiles[] = {"TMBLR.CTL", "TMBLR.CFG", "USERS.DAT", "tmb.ans",   "top.ans",
                                 "PLAYER.DOC", "VAULT.ANS", "WRONG.ANS", "crack.ans", "win.ans"};

// Binary mode keeps CR LF pairs and control bytes as they are. A file that cannot be opened gives
// an empty string, which SetUp turns into a failure.
std::string ReadSource(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Needs at least four characters. "1234" becomes "1 2 3 4", seven characters, the form in which
// the screens show the combination.
std::string Spaced(const std::string& digits) {
  return {digits[0], ' ', digits[1], ' ', digits[2], ' ', digits[3]};
}

// The screens are drawn on the local console by the kit's ANSI interpreter;
// a build without it yet shows their bytes raw, and the layout checks wait.
bool LocalAnsiInterpreted() {
  ConsoleClrScr();
  // The escape sequence names row 2 before column 3, while ConsoleCharAt takes the column first.
  // Shown raw, the bytes would not put the X there.
  AnsiWrite("\x1b[2;3HX");
  const bool interpreted = ConsoleCharAt(3, 2) == 'X';
  // The probe's own drawing must not carry over into the play that follows, so the reset comes
  // before either result is returned.
  HingewayResetForTest();
  return interpreted;
}

}  // namespace

class GameDemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* source = std::getenv("TUMBLEROCK_SOURCE");
    // A skip here also keeps the test body from running, so no test goes on with an empty
    // directory.
    if (!source) GTEST_SKIP() << "TUMBLEROCK_SOURCE not set";
    for (const char* name : DemoFiles) {
      const std::string bytes = ReadSource(std::string(source) + "/demo/" + name);
      // Missing and empty files look the same to ReadSource, so a demo file may not be empty.
      ASSERT_FALSE(bytes.empty()) << name;
      // The tests work on this copy because a win rewrites USERS.DAT.
      dir.write(name, bytes);
    }
    HingewayResetForTest();
  }
  TempDir dir;
};

TEST_F(GameDemoTest, TheFilesAreWhatTheGameReads) {
  EXPECT_EQ(dir.read("TMBLR.CFG"), "USERS.DAT\r\n30\r\n100\r\n");
  const std::string users = dir.read("USERS.DAT");
  // Only with whole records does the walk below land on a length byte at each step.
  ASSERT_EQ(users.size() % UserRecordSize, 0u);
  std::vector<std::string> names;
  // The record opens with the name's length and the name follows it. The cast keeps a length above
  // 127 from turning negative and then into a huge count.
  for (size_t at = 0; at < users.size(); at += UserRecordSize) names.push_back(users.substr(at + 1, uint8_t(users[at])));
  EXPECT_EQ(names, (std::vector<std::string>{"ALDER FINCH", "JANE PUBLIC", "BOB SMITH", "GUEST"}));
  const std::string control = dir.read("TMBLR.CTL");
  EXPECT_TRUE(Contains(control, "SYSOPFIRST ALDER\r\nSYSOPLAST FINCH\r\n"));
}

TEST_F(GameDemoTest, TheScreensFitAroundTheFixedPlaces) {
  if (!LocalAnsiInterpreted()) GTEST_SKIP() << "no local ANSI interpreter in this build";
  std::vector<std::string> opening, vault, win, menu;
  Player player;
  player.steps = {
      Keys("Y"),
      [&] {
        // Screen rows count from 1 and the vector from 0, so opening[1] is row 2 and opening[3] is
        // row 8.
        opening.assign({ScreenRow(1), ScreenRow(2), ScreenRow(7), ScreenRow(8)});
        return "y";
      },
      Keys(" "),
      [&] {
        for (int y = 1; y <= 24; ++y) vault.push_back(ScreenRow(y));
        // Called when the step runs, not while the list is built, so the answer belongs to the
        // play in progress.
        return CombinationText();
      },
      Keys("Y"),
      [&] {
        for (int y = 1; y <= 24; ++y) win.push_back(ScreenRow(y));
        return " ";
      },
      [&] {
        for (int y = 1; y <= 24; ++y) menu.push_back(ScreenRow(y));
        return "1";
      },
      Keys(" "),
  };
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", true}, player), 0);
  // A leftover step would mean the game ended before asking for all its answers.
  EXPECT_TRUE(player.steps.empty());

  // The size checks are fatal because the lines after them index the rows directly.
  ASSERT_EQ(opening.size(), 4u);
  EXPECT_TRUE(Contains(opening[1], "TODAY'S  SAFECRACKERS"));  // top.ans heads the list
  EXPECT_TRUE(Contains(opening[3], "*  NO ONE HAS WON TODAY! *"));

  ASSERT_EQ(vault.size(), 24u);
  const std::string combination = CombinationText();
  EXPECT_EQ(vault[0], "   Tumblerock v1.3" + std::string(CreditText));
  // Positions in the remarks are column, row from 1, so (3,6) is offset 2 of vault[5]. A row
  // shorter than the offset makes substr throw.
  EXPECT_EQ(vault[5].substr(2, 2), "60");                      // minutes left at (3,6)
  EXPECT_EQ(vault[9].substr(4, 6), "5 Left");                  // at (5,10)
  EXPECT_EQ(vault[13].substr(3, 1), " ");                      // the hint at (4,14)
  // The four hint digits sit at offsets 4, 6, 8 and 10. Each must occur somewhere in the
  // combination, but its place there is not checked.
  for (int i = 0; i < 4; ++i) EXPECT_NE(combination.find(vault[13][size_t(4 + 2 * i)]), std::string::npos);
  EXPECT_EQ(vault[13].substr(66, 1), "\xBA");                  // the entry box's wall, left of (68,14)
  EXPECT_EQ(vault[19], "Enter correct combation :");
  EXPECT_EQ(vault[20], "");
  EXPECT_EQ(vault[23], "(Local Screen Only)  Correct Numbers: " + Spaced(combination));
  EXPECT_TRUE(Contains(vault[8], "Last try"));
  EXPECT_TRUE(Contains(vault[1], "TUMBLEROCK SAVINGS & LOAN"));

  ASSERT_EQ(win.size(), 24u);
  EXPECT_TRUE(Contains(win[8], "THE VAULT IS OPEN"));
  EXPECT_TRUE(Contains(win[8], "Last try"));  // the side panels stay
  // Seven characters from offset 68 hold the four digits and the three blanks between them.
  EXPECT_EQ(win[13].substr(68, 7), Spaced(combination));
  EXPECT_EQ(win[19], "");  // the entry is wiped
  EXPECT_EQ(win[20], "                           Congradulations you did it!");

  ASSERT_EQ(menu.size(), 24u);
  EXPECT_TRUE(Contains(menu[2], "YOU CRACKED THE VAULT!"));
  EXPECT_EQ(menu[10], " [1] Add 30 mins to your Time Bank");
  EXPECT_EQ(menu[13], "Your choices are 1 or 2 :");

  const std::string users = dir.read("USERS.DAT");
  // JANE PUBLIC is the second user, so her fields lie one record size into the file. Choice 1 puts
  // the 30 minutes into the time bank and adds 100 points, taking her from 120 to 220.
  EXPECT_EQ(GetWord(users, UserRecordSize + UserField::TimeBank), 30);
  EXPECT_EQ(GetWord(users, UserRecordSize + UserField::FilePoints), 220);
}

TEST_F(GameDemoTest, TheInstructionsAndTheLossScreenFitTheWindow) {
  if (!LocalAnsiInterpreted()) GTEST_SKIP() << "no local ANSI interpreter in this build";
  std::vector<std::string> instructions, loss;
  Player player;
  // The second Y asks for the instructions; the other scripts answer N to go straight to the
  // vault.
  player.steps = {Keys("Y"), Keys("Y"), [&] {
                    for (int y = 1; y <= 24; ++y) instructions.push_back(ScreenRow(y));
                    return " ";
                  }};
  // Five confirmed wrong entries use up all the attempts, and the step after them sees the loss
  // screen.
  for (int i = 0; i < 5; ++i) {
    player.steps.push_back(WrongEntry);
    player.steps.push_back(Keys("Y"));
  }
  player.steps.push_back([&] {
    for (int y = 1; y <= 24; ++y) loss.push_back(ScreenRow(y));
    return " ";
  });
  EXPECT_EQ(PlayGame({"BOB", "SMITH", true}, player), 0);
  ASSERT_EQ(instructions.size(), 24u);
  EXPECT_TRUE(Contains(instructions[0], "HOW TO CRACK THE TUMBLEROCK VAULT"));
  // The prompt may be on any row, as long as it is within the 24 of the window.
  const auto press = std::find_if(instructions.begin(), instructions.end(),
                                  [](const std::string& row) { return Contains(row, "Press Any Key"); });
  EXPECT_NE(press, instructions.end());
  ASSERT_EQ(loss.size(), 24u);
  EXPECT_TRUE(Contains(loss[3], "ALARM!  BUSTED!"));
  const auto numbers = std::find_if(loss.begin(), loss.end(),
                                    [](const std::string& row) { return Contains(row, "The correct numbers were: "); });
  // Fatal, since the next line dereferences the iterator.
  ASSERT_NE(numbers, loss.end());
  EXPECT_TRUE(Contains(*numbers, Spaced(CombinationText())));
}

// The whole play mode: the game's files opened, the door started through the
// kit, the exit steps run. A control file that starts the sysop's own logon
// needs no answers at start-up.
TEST_F(GameDemoTest, AWholePlayModeRunAsTheSysop) {
  dir.write("TMBLR.CTL", "BBSTYPE SYSOP\r\nSYSOPFIRST ALDER\r\nSYSOPLAST FINCH\r\nSTATUS OFF\r\n");
  // A captured row may well be blank, so the starting value is a word that tells "never captured"
  // from "empty".
  std::string row24 = "unseen";
  Player player;
  player.steps = {Keys("Y"), Keys("N"),
                  [&] {
                    row24 = ScreenRow(24);
                    return CombinationText();
                  },
                  Keys("Y"), Keys(" "), Keys("2"), Keys(" ")};
  // ProgramRun starts the door itself here, so the script has to be in place beforehand.
  player.install();
  EXPECT_EQ(ProgramRun(PlayMode), 0);
  EXPECT_TRUE(player.steps.empty());
  EXPECT_EQ(Session.ProgramName, "Tumblerock v1.3");
  EXPECT_NE(row24, "unseen");
  EXPECT_FALSE(Contains(row24, "Local Screen Only"));  // the sysop's own play
  EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes({"ALDER FINCH"}));
  EXPECT_EQ(dir.read("TMBWIN.DAT"), WinnerBytes("ALDER FINCH", 1));
  const std::string users = dir.read("USERS.DAT");
  // ALDER FINCH is the first user, so the field offsets need no record size added. Choice 2 raises
  // today's online time and leaves the time bank at 45.
  EXPECT_EQ(int16_t(GetWord(users, UserField::OnlineToday)), 12 + 30);
  EXPECT_EQ(int16_t(GetWord(users, UserField::FilePoints)), 500 + 100);
  EXPECT_EQ(GetWord(users, UserField::TimeBank), 45);

  // The same day again: turned away, nothing changed.
  HingewayResetForTest();
  // One key is enough, because the name found in the player log ends the run before the vault.
  player.steps = {Keys("\r")};
  player.install();
  EXPECT_EQ(ProgramRun(PlayMode), 0);
  EXPECT_TRUE(player.steps.empty());
  EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes({"ALDER FINCH"}));
  // Comparing the whole file shows that no user's record changed, not just the sysop's.
  EXPECT_EQ(dir.read("USERS.DAT"), users);
}

TEST_F(GameDemoTest, PlayWithoutAPlayerLogCreatesItEmpty) {
  dir.write("TMBLR.CTL", "BBSTYPE SYSOP\r\nSTATUS OFF\r\n");
  Player player;
  // The "n" turns down ANSI, so no play is recorded, yet the log file must exist with no records
  // in it.
  player.steps = {Keys("n")};
  player.install();
  EXPECT_EQ(ProgramRun(PlayMode), 0);
  EXPECT_TRUE(dir.exists("TMBLR.DAT"));
  EXPECT_EQ(dir.read("TMBLR.DAT"), "");
}
