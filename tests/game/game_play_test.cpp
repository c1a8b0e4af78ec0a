// Whole plays with scripted keys on the fake clock: wins, losses, quits and
// the callers the game turns away.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "doorkit/show_file.h"

#include "tests/game/game_test_support.h"
#include "tests/support/lock_holder.h"

using namespace gametest;

namespace {

// Each file is written holding its own name in angle brackets, so bytes in the output show which
// screen was sent. The spelling here is also the key into shown, so a lookup such as
// shown["PLAYER.DOC"] must match it letter for letter.
const char* const ScreenFiles[] = {"tmb.ans", "top.ans", "PLAYER.DOC", "VAULT.ANS", "WRONG.ANS", "crack.ans", "win.ans"};

// The users of the fixture's USERS.DAT; JANE PUBLIC is record 1.
const std::vector<UserFields> Users = {
    {"ALDER FINCH", 5, 10, 20},
    {"JANE PUBLIC", 40, 50, 60},
    {"JANE", 1, 2, 3},
    {"BOB SMITH", 7, 8, 9},
};

// Starts with the form feed that clears the screen, then a blank line, which puts the title on row
// 2 and the farewell on row 5. The tail for a caller who is turned away differs in its colours and
// line ends, so that test spells out its own bytes.
std::string ClosingBytes() {
  return std::string("\x0c") + "\r\n" + Colour(11) + "Tumblerock" + Colour(7) + CreditText + "\r\n" +
         "Call us for more Renegade utilities & doors!\r\n" + "\r\n" + Colour(9) +
         "Returning you to your Renegade BBS...\r\n";
}

// Built piece by piece because the colour changes inside the prompt; a single missing colour code
// makes the byte comparisons fail.
std::string WaitAnyKeyBytes() {
  return Colour(9) + "[" + Colour(15) + "\xFE" + Colour(12) + " Press Any Key " + Colour(15) + "\xFE" +
         Colour(9) + "]";
}

// The length test has to come first: with a tail longer than the text, the subtraction would wrap
// around and compare would throw.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Searching resumes one character after the last match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Keys for a play that reaches the vault: ANSI yes, no instructions.
std::deque<Step> ToTheVault() { return {Keys("Y"), Keys("N")}; }

// A caller who opens the vault on the first attempt and takes prize choice;
// the key after the prize lines is the test's to add.
std::deque<Step> WinAtOnce(char choice) {
  std::deque<Step> steps = ToTheVault();
  // The function itself is queued, not its result. The combination is drawn during the play, so
  // the digits can be known only when this step is reached.
  steps.push_back(CombinationText);
  steps.push_back(Keys("Y"));
  steps.push_back(Keys(" "));
  steps.push_back(Keys(std::string(1, choice)));
  return steps;
}

// One attempt takes two steps, the four digits and the Y that accepts them. WrongEntry is queued
// uncalled because it depends on the combination of the play still to come.
void AddWrongAttempts(std::deque<Step>& steps, int count) {
  for (int i = 0; i < count; ++i) {
    steps.push_back(WrongEntry);
    steps.push_back(Keys("Y"));
  }
}

// Every wait of the game goes through Platform.delay; a test may look at
// the screen just before one.
std::function<void(uint32_t)> BeforeDelay;
// The hook runs before the clock moves, so it sees the screen as it stands when the wait begins.
// Delivery comes after the clock has moved, so what falls due during this wait has arrived when
// the wait ends.
void HookedDelay(uint32_t ms) {
  if (BeforeDelay) BeforeDelay(ms);
  Fake.nowMs += ms;
  FakeDeliverDue();
}

}  // namespace

// Gives each test a directory with screen files, a prize configuration and four users, plus a
// scripted player. Tests that play more than once must reset the globals themselves and also clear
// the player log, or the same caller is turned away the second time.
class GamePlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : ScreenFiles) dir.write(name, std::string("<") + name + ">");
    // What the caller receives for each screen file, as the kit shows it.
    HingewayResetForTest();
    // A remote caller is opened here because the bytes to be learned are those sent over the line,
    // collected in Fake.sentToCaller.
    OpenDoor({"JANE", "PUBLIC", false});
    for (const char* name : ScreenFiles) {
      // Without this, each entry in shown would also hold the bytes of the files before it.
      Fake.sentToCaller.clear();
      DoorShowFile(name);
      shown[name] = Fake.sentToCaller;
    }
    // Drops the session opened only to record the screens, so that the test's own play starts from
    // fresh globals. The delay hook goes in after the reset, the order also kept by the tests that
    // install it again.
    HingewayResetForTest();
    BeforeDelay = nullptr;
    Platform.delay = HookedDelay;
    // The three lines are the user file, the minutes and the file points. They are the source of
    // the 30 and 100 in the expected results below.
    dir.write("TMBLR.CFG", "USERS.DAT\r\n30\r\n100\r\n");
    dir.write("USERS.DAT", UsersFile(Users));
  }
  // BeforeDelay is a global that may hold a lambda with references to a test's local variables;
  // left set, it would outlive them.
  void TearDown() override { BeforeDelay = nullptr; }

  // USERS.DAT as it should be after JANE PUBLIC (record `index`) won.
  std::string UsersAfter(std::vector<UserFields> users, size_t index, char choice, int minutes, int points) {
    // users is a copy, so the constant list stays as it was for the next call. For JANE PUBLIC
    // with 30 and 100, choice 1 turns the bank from 60 into 90, choice 2 turns the online time
    // from 40 into 70, and either one turns the points from 50 into 150.
    UserFields& u = users[index];
    if (choice == '1')
      u.timeBank = uint16_t(u.timeBank + minutes);
    else
      u.onlineToday = int16_t(uint16_t(u.onlineToday + minutes));
    // The sum is cut to 16 bits before it becomes signed, so a total of 32768 is expected as
    // -32768 rather than as a larger number.
    u.filePoints = int16_t(uint16_t(u.filePoints + points));
    return UsersFile(users);
  }

  // Several tests delete files with std::remove and a bare name, which works only while this
  // directory is the current one.
  TempDir dir;
  Player player;
  // Bytes the caller receives for a screen file, by file name. They are recorded through
  // DoorShowFile rather than assumed equal to the file's contents.
  std::map<std::string, std::string> shown;
};

// Covers all ten pairs of attempt and prize. Each pass has to rebuild the files the last one
// changed: the user record has grown, the winners list has an entry, and the player log would
// refuse the caller.
TEST_F(GamePlayTest, AWinOnEveryAttemptWithEachPrizeChoice) {
  for (int attempt = 1; attempt <= 5; ++attempt) {
    for (char choice : {'1', '2'}) {
      SCOPED_TRACE("attempt " + std::to_string(attempt) + ", choice " + choice);
      HingewayResetForTest();
      Platform.delay = HookedDelay;
      dir.write("USERS.DAT", UsersFile(Users));
      std::remove("TMBWIN.DAT");
      std::remove("TMBLR.DAT");
      player.steps = ToTheVault();
      AddWrongAttempts(player.steps, attempt - 1);
      player.steps.push_back(CombinationText);
      player.steps.push_back(Keys("Y"));
      player.steps.push_back(Keys(" "));                       // after the win screen
      player.steps.push_back(Keys(std::string(1, choice)));  // the prize
      player.steps.push_back(Keys(" "));                       // after the prize report
      EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
      EXPECT_TRUE(player.steps.empty());

      EXPECT_EQ(dir.read("USERS.DAT"), UsersAfter(Users, 1, choice, 30, 100));
      EXPECT_EQ(dir.read("TMBWIN.DAT"), WinnerBytes("JANE PUBLIC", int16_t(attempt)));
      EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes({"JANE PUBLIC"}));
      const std::string& sent = Fake.sentToCaller;
      EXPECT_EQ(Count(sent, "  WRONG "), size_t(attempt - 1));
      // The count shown is that of attempts left before the winning entry: a win on attempt 3 must
      // have shown "3 Left", one on attempt 5 "1 Left".
      EXPECT_TRUE(Contains(sent, GotoXY(5, 10) + std::to_string(6 - attempt) + " Left"));
      // Begins with the echo of the chosen key and runs to the last byte of the play, so nothing
      // extra can slip in between. The search line shows one dot at its start and one more for
      // each whole record read: JANE PUBLIC is the second record, hence three dots.
      const std::string report =
          std::string(1, choice) + "\r\n\r\n" + Colour(14) + "Searching user records ...\r\n" +
          "Found username JANE PUBLIC!\r\n" + "\r\n" + Colour(14) + "You have won:\r\n" + std::string(14, ' ') +
          Colour(12) + "100" + Colour(14) + " File Points\r\n" + std::string(14, ' ') + Colour(12) + "30" +
          Colour(14) +
          (choice == '1' ? " mins added in your Time Bank\r\n" : " mins added to your Online Time\r\n") +
          "\r\n\r\n" + WaitAnyKeyBytes() + ClosingBytes();
      // On failure only the last 600 bytes are printed; the size test keeps the start position
      // from wrapping on shorter output.
      EXPECT_TRUE(EndsWith(sent, report)) << sent.substr(sent.size() > 600 ? sent.size() - 600 : 0);
    }
  }
}

TEST_F(GamePlayTest, TheWinScreenIsDrawnOverTheVaultAndThePrizeMenuRepeats) {
  player.steps = ToTheVault();
  player.steps.push_back(CombinationText);
  player.steps.push_back(Keys("\r"));  // Enter accepts
  player.steps.push_back(Keys("x"));
  player.steps.push_back(Keys("9"));  // echoed, then the menu again
  player.steps.push_back(Keys("2"));
  player.steps.push_back(Keys("x"));
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
  // The win text is laid over the vault without a form feed, so old text goes away only where
  // these blanks or an erase-to-end-of-line reach it.
  const std::string blanks57(57, ' ');
  const std::string winScreen = GotoXY(1, 3) + shown["crack.ans"] + blanks57 + "\r\n" + "\x1b[K" +
                                GotoXY(1, 19) + "\x1b[K" + Colour(7) + GotoXY(1, 21) +
                                "                           Congradulations you did it! \r\n" + blanks57 +
                                "\r\n" + blanks57 + "\r\n" + "\x1b[K" + WaitAnyKeyBytes();
  EXPECT_TRUE(Contains(Fake.sentToCaller, winScreen));
  const std::string menu = GotoXY(1, 11) + Colour(7) + " [" + Colour(15) + "1" + Colour(7) + "] Add " + Colour(12) +
                           "30" + Colour(7) + " mins to your Time Bank\r\n" + Colour(7) + " [" + Colour(15) + "2" +
                           Colour(7) + "] Add " + Colour(12) + "30" + Colour(7) + " mins to your Online Time\r\n" +
                           "\r\n" + Colour(7) + "Your choices are 1 or 2 : " + Colour(15);
  // The refused 9 is echoed and the menu is sent again. The menu starts with its own cursor move
  // and no form feed, so the second copy lands on the first, with win.ans still above it.
  EXPECT_TRUE(Contains(Fake.sentToCaller, "\x0c" + shown["win.ans"] + menu + "9\r\n\r\n" + menu + "2\r\n\r\n"));
  EXPECT_EQ(dir.read("USERS.DAT"), UsersAfter(Users, 1, '2', 30, 100));
}

TEST_F(GamePlayTest, FiveWrongEntriesLoseAndShowTheTrueOrder) {
  std::string lossScreen;
  player.steps = ToTheVault();
  AddWrongAttempts(player.steps, 5);
  // A step runs when the game asks for a key, so this keeps the loss screen just before the space
  // lets the closing screen replace it.
  player.steps.push_back([&] {
    lossScreen = ScreenText();
    return " ";
  });
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", true}, player), 0);
  const std::string c = CombinationText();
  const std::string spaced = {c[0], ' ', c[1], ' ', c[2], ' ', c[3]};
  // The first bracket belongs to the key prompt, so cutting there leaves only the loss text. With
  // the combination 1234 its last line would end in "1 2 3 4".
  EXPECT_EQ(lossScreen.substr(0, lossScreen.find("[")),
            "<WRONG.ANS>\n"
            "Sorry, you've entered the numbers in the wrong order!\n"
            "The bank security guards have caught you!\n"
            "\n"
            "The correct numbers were: " +
                spaced + "\n\n\n");
  EXPECT_EQ(ScreenRow(2), "Tumblerock" + std::string(CreditText));  // the closing screen
  EXPECT_EQ(dir.read("USERS.DAT"), UsersFile(Users));
  EXPECT_FALSE(dir.exists("TMBWIN.DAT"));
  // A lost play still uses up the caller's day: the name stays in the log though no win is listed.
  EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes({"JANE PUBLIC"}));
  // Game is global and can still be looked at after the play; the configuration must be closed
  // even when no prize was read from it.
  EXPECT_FALSE(Game.PrizeConfig.file.isOpen());
}

TEST_F(GamePlayTest, EachWrongEntryIsShownInPlaceAndTheCountGoesDown) {
  std::vector<std::string> rows10, rows14;
  player.steps = ToTheVault();
  for (int i = 0; i < 5; ++i) {
    // The rows are taken before the new digits are typed, so capture i shows the state after i
    // wrong entries: "5 Left" first, "1 Left" last.
    player.steps.push_back([&] {
      rows10.push_back(ScreenRow(10));
      rows14.push_back(ScreenRow(14));
      return WrongEntry();
    });
    player.steps.push_back(Keys("y"));
  }
  player.steps.push_back(Keys(" "));
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", true}, player), 0);
  ASSERT_EQ(rows10.size(), 5u);
  const std::string wrong = WrongEntry();
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows10[size_t(i)].substr(4, 6), std::to_string(5 - i) + " Left");
    // The first capture comes before any wrong entry, so there is nothing to compare yet, and
    // substr would throw on a row shorter than 67 characters.
    if (i > 0) {
      const std::string shown = {' ', wrong[0], ' ', wrong[1], ' ', wrong[2], ' ', wrong[3]};
      EXPECT_EQ(rows10[size_t(i)].substr(67), shown);
      EXPECT_EQ(rows14[size_t(i)].substr(67), "  WRONG");
    }
  }
}

TEST_F(GamePlayTest, NonDigitsAreIgnoredAndNoCostsNothing) {
  std::string row20;
  player.steps = ToTheVault();
  // Letters, a backspace and a dash surround the four digits. Row 20, captured at the next step,
  // must show the digits alone.
  player.steps.push_back([] { return "a\b-" + WrongEntry() + "x"; });
  player.steps.push_back([&] {
    row20 = ScreenRow(20);
    return "N";
  });
  player.steps.push_back(CombinationText);
  player.steps.push_back(Keys("Y"));
  player.steps.push_back(Keys(" "));
  player.steps.push_back(Keys("1"));
  player.steps.push_back(Keys(" "));
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
  const std::string w = WrongEntry();
  EXPECT_EQ(row20, std::string("Enter correct combation : ") + w[0] + ' ' + w[1] + ' ' + w[2] + ' ' + w[3]);
  EXPECT_EQ(dir.read("TMBWIN.DAT"), WinnerBytes("JANE PUBLIC", 1));
  // "4 Left" would appear after one used attempt. Its absence, with the win listed as attempt 1,
  // shows that answering N took nothing away.
  EXPECT_FALSE(Contains(Fake.sentToCaller, "4 Left"));
  EXPECT_FALSE(Contains(Fake.sentToCaller, "WRONG "));
}

TEST_F(GamePlayTest, QuitAtTheConfirmationEndsWithTheClosingScreen) {
  player.steps = ToTheVault();
  player.steps.push_back(WrongEntry);
  player.steps.push_back(Keys("q"));
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
  EXPECT_TRUE(player.steps.empty());
  const std::string& sent = Fake.sentToCaller;
  // Quitting is not echoed: the prompt line is erased and the closing screen follows directly,
  // with no loss text between.
  EXPECT_TRUE(EndsWith(sent, "Accept this entry (Yes/no/quit)? " + GotoXY(1, 21) + "\x1b[K" + ClosingBytes()));
  EXPECT_FALSE(Contains(sent, "Sorry"));
  EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes({"JANE PUBLIC"}));
  EXPECT_FALSE(dir.exists("TMBWIN.DAT"));
}

TEST_F(GamePlayTest, ACallerWithoutAnsiLeavesNoTraceAndMayComeBack) {
  player.steps = {Keys("x"), Keys("n")};
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
  // The literal is split after the form feed because D is a hexadecimal digit and would otherwise
  // be read as part of the escape.
  EXPECT_EQ(Fake.sentToCaller, "\x0c" "Do you have ANSI (Y/n): " + ClosingBytes());
  EXPECT_EQ(dir.read("TMBLR.DAT"), "");

  HingewayResetForTest();
  player.steps = ToTheVault();
  player.steps.push_back(Keys("Q"));  // not a digit: ignored
  player.steps.push_back(WrongEntry);
  player.steps.push_back(Keys("Q"));
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", true}, player), 0);
  // Exactly one record after both plays: the first, ended by the ANSI question, logged nothing,
  // and so the second was let in.
  EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes({"JANE PUBLIC"}));
}

TEST_F(GamePlayTest, TheOpeningInItsOrder) {
  // One name is full and the other ends in a blank, which checks the column padding: 9 characters
  // plus 41 blanks and 5 plus 45 both fill 50 before the attempt number.
  dir.write("TMBWIN.DAT", WinnerBytes("BOB SMITH", 4) + WinnerBytes("JANE ", 1));
  player.steps = {Keys("\r"), Keys("y"), Keys(" "), Keys("q")};
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
  const std::string expected =
      std::string("\x0c") + "Do you have ANSI (Y/n): " + shown["tmb.ans"] + "\r\n\r\n\r\n\r\n\r\n\r\n" +
      Colour(11) + "Tumblerock" + Colour(7) + CreditText + "\r\n" + "Tested with Renegade v04-01\r\n" + "\r\n" +
      Colour(14) + "Making new vault number : " + Colour(12) + "Done.\r\n" + Colour(14) +
      "Adding name to TMBLR.DAT : " + Colour(12) + "Done.\r\n" + "\x0c" + shown["top.ans"] + "\r\n" +
      Colour(10) + std::string(10, ' ') + "BOB SMITH" + std::string(41, ' ') + "4\r\n" + std::string(10, ' ') +
      "JANE " + std::string(45, ' ') + "1\r\n" + "\r\n\r\n" + Colour(7) + "Do you need Instructions (y/N): " +
      "y\r\n" + "\x0c" + shown["PLAYER.DOC"] + "\r\n\r\n" + WaitAnyKeyBytes() + "\x0c" + Colour(9) +
      "   Tumblerock v1.3" + CreditText + "\r\n" + shown["VAULT.ANS"];
  // Only the beginning is compared; what follows the vault picture depends on the combination
  // drawn.
  EXPECT_EQ(Fake.sentToCaller.substr(0, expected.size()), expected);
}

TEST_F(GamePlayTest, TheWaitsOfTheOpeningRunOnTheClock) {
  std::vector<uint32_t> waits;
  BeforeDelay = [&](uint32_t ms) {
    if (ms != 20) waits.push_back(ms);  // the key reads' own pauses aside
  };
  player.steps = {Keys("Y"), Keys("N"), Keys("q")};
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", true}, player), 0);
  EXPECT_EQ(waits, (std::vector<uint32_t>{5000, 500}));
}

// A missing winners file and an empty one look different to the caller: the first gives the "NO
// ONE HAS WON" line, the second just the list's colour and blank lines.
TEST_F(GamePlayTest, NoWinnersYetAndAnEmptyWinnersList) {
  player.steps = {Keys("Y"), Keys("n"), Keys("q")};
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
  EXPECT_TRUE(Contains(Fake.sentToCaller, shown["top.ans"] + "\r\n\r\n" + Colour(12) +
                                               "                           *  NO ONE HAS WON TODAY! *\r\n" +
                                               "\r\n\r\n" + Colour(7) + "Do you need Instructions (y/N): n\r\n"));

  HingewayResetForTest();
  // Emptied so that the same caller may play again; the first play has logged the name.
  dir.write("TMBLR.DAT", "");
  dir.write("TMBWIN.DAT", "");
  player.steps = {Keys("Y"), Keys("n"), Keys("q")};
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
  EXPECT_TRUE(Contains(Fake.sentToCaller, shown["top.ans"] + "\r\n" + Colour(10) + "\r\n\r\n" + Colour(7) +
                                               "Do you need Instructions (y/N): n\r\n"));
}

TEST_F(GamePlayTest, ACallerWhoPlayedTodayIsTurnedAway) {
  const std::string log = PlayerLogBytes({"BOB SMITH", "JANE PUBLIC"});
  dir.write("TMBLR.DAT", log);
  // One key is enough: the refusal comes before the instructions question and ends the play
  // without waiting for another key.
  player.steps = {Keys("Y")};
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
  EXPECT_EQ(dir.read("TMBLR.DAT"), log);
  const std::string tail = std::string("Making new vault number : ") + Colour(12) + "Done.\r\n" + Colour(14) +
                           "Adding name to TMBLR.DAT : " + "\x0c" + Colour(14) + "JANE PUBLIC found in TMBLR.DAT!\r\n" +
                           "You've already played today..  Sorry..\r\n" + "\r\n\r\n\r\n" + Colour(11) +
                           "Tumblerock" + Colour(7) + CreditText + "\r\n" +
                           "Call us for more Renegade utilities & doors!\r\n" + "\r\n" +
                           "Returning you to your Renegade BBS...";
  EXPECT_TRUE(EndsWith(Fake.sentToCaller, tail));
}

TEST_F(GamePlayTest, ACallerMissingFromTheUserFileIsToldSoButListed) {
  std::string screen;
  uint8_t nameAttr = 0, tellAttr = 0;
  BeforeDelay = [&](uint32_t ms) {
    // The opening also waits 5000 ms, so the length alone does not identify this moment; the text
    // does. The test for an empty screen keeps the first match only.
    if (ms == 5000 && Contains(ScreenText(), "TELL THE SYSOP!") && screen.empty()) {
      screen = ScreenText();
      for (int y = 1; y <= 24; ++y) {
        // The name starts in column 9 because "Error : " takes up the first eight. Finding the
        // text at position 0 is a test for how the row begins.
        if (ScreenRow(y).rfind("Error : ", 0) == 0) nameAttr = ScreenAttr(9, y);
        if (ScreenRow(y) == "TELL THE SYSOP!") tellAttr = ScreenAttr(1, y);
      }
    }
  };
  player.steps = WinAtOnce('1');
  EXPECT_EQ(PlayGame({"ZED", "NOBODY", true}, player), 0);
  EXPECT_TRUE(Contains(screen, "Searching user records .....\n\nError : ZED NOBODY was NOT found in user records,\n"
                               "TELL THE SYSOP!\n"));
  EXPECT_EQ(nameAttr, 0x8C);  // blinking light red
  EXPECT_EQ(tellAttr, 0x8A);  // blinking light green
  EXPECT_EQ(dir.read("USERS.DAT"), UsersFile(Users));
  // The win is listed even though no user record could be credited.
  EXPECT_EQ(dir.read("TMBWIN.DAT"), WinnerBytes("ZED NOBODY", 1));
  EXPECT_EQ(ScreenRow(5), "Returning you to your Renegade BBS...");
}

TEST_F(GamePlayTest, ACallerWithoutALastName) {
  player.steps = WinAtOnce('2');
  player.steps.push_back(Keys(" "));
  EXPECT_EQ(PlayGame({"JANE", "", false}, player), 0);
  // Logged and listed with the blank, searched for without it.
  EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes({"JANE "}));
  EXPECT_EQ(dir.read("TMBWIN.DAT"), WinnerBytes("JANE ", 1));
  EXPECT_EQ(dir.read("USERS.DAT"), UsersAfter(Users, 2, '2', 30, 100));
  // JANE is the third record, so the line has one dot to begin with and three for the records
  // read.
  EXPECT_TRUE(Contains(Fake.sentToCaller, "Searching user records ....\r\nFound username JANE!\r\n"));
}

TEST_F(GamePlayTest, OnlyTheSysopsOwnPlayHidesTheCombinationOnRowTwentyFour) {
  struct Case {
    Caller caller;
    bool shown;
  } cases[] = {
      {{"JANE", "PUBLIC", true}, true},
      {{"JANE", "PUBLIC", false}, true},
      {{"ALDER", "FINCH", true}, false},
      {{"ALDER", "FINCH", false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller.first + (c.caller.local ? " local" : " remote"));
    HingewayResetForTest();
    std::remove("TMBLR.DAT");
    // A player of its own for each case, since row24AtEntry collects rows and would carry those of
    // the previous case along.
    Player p;
    p.steps = ToTheVault();
    // Row 24 is looked at twice, the second time after a wrong attempt, so a redraw that loses or
    // reveals the answer is noticed as well.
    for (int i = 0; i < 2; ++i) {
      p.steps.push_back([&p] {
        p.row24AtEntry.push_back(ScreenRow(24));
        return WrongEntry();
      });
      p.steps.push_back(Keys("Y"));
    }
    p.steps.push_back(Keys("Q"));
    p.steps.push_back(WrongEntry);
    p.steps.push_back(Keys("Q"));
    EXPECT_EQ(PlayGame(c.caller, p), 0);
    const std::string answer = "(Local Screen Only)  Correct Numbers: " + std::string{Game.Combination[0], ' ',
                                                                                        Game.Combination[1], ' ',
                                                                                        Game.Combination[2], ' ',
                                                                                        Game.Combination[3]};
    ASSERT_EQ(p.row24AtEntry.size(), 2u);
    for (const std::string& row : p.row24AtEntry) EXPECT_EQ(row, c.shown ? answer : "");
    EXPECT_FALSE(Contains(Fake.sentToCaller, "Local Screen"));
    // Not even the cursor move to row 24 may go over the line, whether or not the answer is on the
    // local screen.
    EXPECT_FALSE(Contains(Fake.sentToCaller, GotoXY(1, 24)));
  }
}

// With the combination 1234, arrangement 1 takes places 3, 1, 0 and 2 and so shows "4 2 1 3".
// Forty fixed seeds are played, and together they must bring up all six arrangements.
TEST_F(GamePlayTest, TheHintIsTheArrangementOfTheCombination) {
  // Which place of the combination each place of the hint shows.
  constexpr int arrangements[6][4] = {{0, 2, 1, 3}, {3, 1, 0, 2}, {1, 3, 2, 0},
                                      {1, 0, 2, 3}, {3, 2, 1, 0}, {2, 3, 0, 1}};
  std::vector<bool> seen(6);
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    HingewayResetForTest();
    std::remove("TMBLR.DAT");
    Fake.entropy = seed;
    std::string row14;
    player.steps = ToTheVault();
    player.steps.push_back([&] {
      row14 = ScreenRow(14);
      return WrongEntry();
    });
    player.steps.push_back(Keys("Q"));
    EXPECT_EQ(PlayGame({"JANE", "PUBLIC", true}, player), 0);
    // These stop the test rather than just report, because the value is used as an index into seen
    // and arrangements right after.
    ASSERT_GE(Game.Arrangement, 0);
    ASSERT_LE(Game.Arrangement, 5);
    seen[size_t(Game.Arrangement)] = true;
    // Three blanks and four pairs of blank and digit make the 11 characters compared on row 14.
    std::string hint = "   ";
    for (int place : arrangements[Game.Arrangement]) hint += std::string(" ") + Game.Combination[place];
    EXPECT_EQ(row14.substr(0, 11), hint);
    for (char digit : Game.Combination) EXPECT_TRUE(digit >= '0' && digit <= '9');
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 6);
}

// In the first case the bank goes from 5 to -5, stored unsigned as 65531, and the points from
// 32767 to -32768. In the second the online time reaches 32770, stored as -32766, and the points
// come down to exactly 0.
TEST_F(GamePlayTest, NegativeAndWrappingPrizesAreAddedInSixteenBits) {
  const std::vector<UserFields> users = {{"JANE PUBLIC", 32760, 32767, 5}};
  struct Case {
    const char* config;
    char choice;
    int16_t online, points;
    uint16_t bank;
  } cases[] = {
      {"USERS.DAT\r\n-10\r\n1\r\n", '1', 32760, -32768, 65531},
      {"USERS.DAT\r\n10\r\n-32767\r\n", '2', -32766, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    HingewayResetForTest();
    std::remove("TMBLR.DAT");
    dir.write("TMBLR.CFG", c.config);
    dir.write("USERS.DAT", UsersFile(users));
    player.steps = ToTheVault();
    player.steps.push_back(CombinationText);
    player.steps.push_back(Keys("Y"));
    player.steps.push_back(Keys(" "));
    player.steps.push_back(Keys(std::string(1, c.choice)));
    player.steps.push_back(Keys(" "));
    EXPECT_EQ(PlayGame({"JANE", "PUBLIC", true}, player), 0);
    EXPECT_EQ(dir.read("USERS.DAT"), UsersFile({{"JANE PUBLIC", c.online, c.points, c.bank}}));
  }
}

TEST_F(GamePlayTest, OnlyTheFirstOfTwoMatchingRecordsIsChanged) {
  const std::vector<UserFields> users = {{"BOB SMITH"}, {"JANE PUBLIC", 1, 1, 1}, {"JANE PUBLIC", 2, 2, 2}};
  dir.write("USERS.DAT", UsersFile(users));
  player.steps = WinAtOnce('1');
  player.steps.push_back(Keys(" "));
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
  EXPECT_EQ(dir.read("USERS.DAT"), UsersAfter(users, 1, '1', 30, 100));
  EXPECT_TRUE(Contains(Fake.sentToCaller, "Searching user records ...\r\n"));
}

TEST_F(GamePlayTest, TheNameMatchIsExact) {
  // The near misses differ in case, by a trailing blank and by a missing last letter. All three
  // are read and passed over, which gives the four dots.
  const std::vector<UserFields> users = {{"Jane Public"}, {"JANE PUBLIC "}, {"JANE PUBLI"}};
  dir.write("USERS.DAT", UsersFile(users));
  player.steps = WinAtOnce('1');
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
  EXPECT_EQ(dir.read("USERS.DAT"), UsersFile(users));
  EXPECT_TRUE(Contains(Fake.sentToCaller, "Searching user records ....\r\n"));
  EXPECT_TRUE(Contains(Fake.sentToCaller, "JANE PUBLIC" + Colour(7) + " was NOT found in user records, \r\n"));
}

// The codes are Turbo Pascal's runtime errors: 106 for a malformed number, 3 for a path not found,
// 2 for a file not found. The script ends at the accepting Y because the play has to stop before
// the win screen asks for a key.
TEST_F(GamePlayTest, BadPrizeSettingsStopTheWinBeforeAnythingIsRecorded) {
  struct Case {
    const char* config;
    int code;
  } cases[] = {
      {"USERS.DAT\r\nthirty\r\n100\r\n", 106},
      {"NOWHERE\\USERS.DAT\r\n30\r\n100\r\n", 3},
      {"MISSING.DAT\r\n30\r\n100\r\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    HingewayResetForTest();
    std::remove("TMBLR.DAT");
    dir.write("TMBLR.CFG", c.config);
    player.steps = ToTheVault();
    player.steps.push_back(CombinationText);
    player.steps.push_back(Keys("Y"));
    EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), c.code);
    EXPECT_FALSE(dir.exists("TMBWIN.DAT"));
    EXPECT_FALSE(Contains(Fake.sentToCaller, "Congradulations"));
    EXPECT_TRUE(Contains(ScreenText(), "Runtime error " + std::to_string(c.code)));
  }
}

TEST_F(GamePlayTest, AShortLastUserRecordEndsTheSearchAndIsNeverWritten) {
  // The record being written by the BBS at this moment: only part of it is there.
  const std::string users = UsersFile({{"BOB SMITH"}}) + UserRecordBytes({"JANE PUBLIC"}).substr(0, 900);
  dir.write("USERS.DAT", users);
  player.steps = WinAtOnce('1');
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
  EXPECT_EQ(dir.read("USERS.DAT"), users);
  // Two dots: one to begin with and one for BOB SMITH. The partial record adds none, although its
  // name could already be read.
  EXPECT_TRUE(Contains(Fake.sentToCaller, "Searching user records ..\r\n"));
  EXPECT_TRUE(Contains(Fake.sentToCaller, " was NOT found in user records, "));
}

TEST_F(GamePlayTest, AnEmptyUserFileCountsAsNotFound) {
  dir.write("USERS.DAT", "");
  player.steps = WinAtOnce('1');
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
  EXPECT_TRUE(Contains(Fake.sentToCaller, "Searching user records .\r\n"));
  EXPECT_EQ(dir.read("USERS.DAT"), "");
}

TEST_F(GamePlayTest, ALongNameIsRefusedTheSecondTimeTheSameDay) {
  // 30 + 1 + 30 = 61 characters, stored as 40.
  const Caller caller{std::string(30, 'A'), std::string(30, 'B'), false};
  player.steps = {Keys("Y"), Keys("N"), WrongEntry, Keys("Q")};
  EXPECT_EQ(PlayGame(caller, player), 0);
  // The stored 40 characters are 30 of the first name, the blank and 9 of the last. The second
  // play can be refused only if the name is cut the same way before it is compared, as 61
  // characters never equal 40.
  const std::string log = PlayerLogBytes({std::string(30, 'A') + " " + std::string(9, 'B')});
  EXPECT_EQ(dir.read("TMBLR.DAT"), log);

  HingewayResetForTest();
  player.steps = {Keys("Y")};
  EXPECT_EQ(PlayGame(caller, player), 0);
  EXPECT_TRUE(Contains(Fake.sentToCaller, " found in TMBLR.DAT!\r\nYou've already played today..  Sorry..\r\n"));
  EXPECT_EQ(dir.read("TMBLR.DAT"), log);
}

// Another program keeping a lock for minutes (the BBS on the caller's user
// record, another node on a day file) delays the play by LockPatienceMs at
// most; the game then goes on without the lock and writes what it writes.
TEST_F(GamePlayTest, ALockKeptByAnotherProgramDelaysThePlayByTenSecondsAtMost) {
  struct Case {
    const char* file;
    uint64_t offset, length;
  } cases[] = {
      {"USERS.DAT", UserRecordSize, UserRecordSize},  // the winner's record
      {"USERS.DAT", 0, 0},                            // the whole user file
      {"TMBLR.DAT", 0, 0},
      {"TMBWIN.DAT", 0, 0},
  };
  // Plays one winning game and returns how long it took on the fake clock. The files are rewritten
  // before the lock is taken, so both runs start alike, and the results are checked with and
  // without the lock.
  auto play = [&](const Case& c, bool locked) {
    HingewayResetForTest();
    Platform.delay = HookedDelay;
    dir.write("USERS.DAT", UsersFile(Users));
    dir.write("TMBLR.DAT", "");
    dir.write("TMBWIN.DAT", "");
    std::unique_ptr<LockHolder> holder;
    // The holder lives until the lambda returns, so the lock lasts for the whole play and is gone
    // before the next case rewrites the files.
    if (locked) holder = std::make_unique<LockHolder>(dir.path + "/" + c.file, c.offset, c.length);
    player.steps = WinAtOnce('1');
    player.steps.push_back(Keys(" "));
    const uint64_t start = Fake.nowMs;
    EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
    EXPECT_EQ(dir.read("USERS.DAT"), UsersAfter(Users, 1, '1', 30, 100));
    EXPECT_EQ(dir.read("TMBWIN.DAT"), WinnerBytes("JANE PUBLIC", 1));
    EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes({"JANE PUBLIC"}));
    EXPECT_TRUE(Contains(Fake.sentToCaller, "1\r\n\r\n" + Colour(14) + "Searching user records ...\r\n"));
    return Fake.nowMs - start;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " from " + std::to_string(c.offset));
    const uint64_t unhindered = play(c, false);
    // The two runs differ only in the lock, so the difference is the time spent waiting for it.
    // Equality also means that the patience is spent just once per play, however often the locked
    // file is used.
    EXPECT_EQ(play(c, true) - unhindered, LockPatienceMs);
  }
}
