/*
 * Exercises the text console against a fake platform: output goes through the ConsoleWrite family
 * and is checked as screen rows, cell attributes and cursor position, while input is queued with
 * FakeLocalKeys and read back as lines. Cursor, window, attribute and pending keys are state
 * shared by the whole program, so the fixture resets them before each test. Within a test the
 * order of calls matters, since each write or read continues where the last one stopped.
 */
#include <gtest/gtest.h>

#include "platform/pc/bios.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"
#include "tests/support/fake_platform.h"

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { HingewayResetForTest(); }
};

TEST_F(ConsoleTest, ControlCharactersActOnTheCursor) {
  // The cursor stands on column 3 after "ab"; BS takes it to 2, so X replaces the b.
  ConsoleWrite("ab\bX");  // BS moves left without erasing
  EXPECT_EQ(ScreenRow(1), "aX");
  ConsoleWrite("\rZ");
  EXPECT_EQ(ScreenRow(1), "ZX");
  ConsoleWrite("\n");  // LF moves down only
  EXPECT_EQ(ConsoleWhereX(), 2);
  EXPECT_EQ(ConsoleWhereY(), 2);
  ConsoleWrite("\a");
  EXPECT_EQ(Fake.bells, 1);
  EXPECT_EQ(ScreenRow(2), "");
}

TEST_F(ConsoleTest, WrapsAtTheWindowEdgeAndScrollsWithinTheWindow) {
  ConsoleWindow(1, 1, 80, 3);
  ConsoleWriteLn("one");
  ConsoleWriteLn("two");
  ConsoleWriteLn("three");
  // "three" has already scrolled "one" away, leaving the cursor on empty row 3. Eighty x's fill
  // that row, and the 81st wraps and scrolls once more, which pushes "two" out.
  ConsoleWrite(std::string(81, 'x'));
  EXPECT_EQ(ScreenRow(1), "three");
  EXPECT_EQ(ScreenRow(2), std::string(80, 'x'));
  EXPECT_EQ(ScreenRow(3), "x");
  EXPECT_EQ(ScreenRow(4), "");  // below the window: untouched
}

TEST_F(ConsoleTest, GotoOutsideTheWindowIsIgnored) {
  ConsoleWindow(1, 1, 80, 24);
  ConsoleGotoXY(10, 5);
  ConsoleGotoXY(81, 1);
  ConsoleGotoXY(1, 25);
  ConsoleGotoXY(0, 3);
  EXPECT_EQ(ConsoleWhereX(), 10);
  EXPECT_EQ(ConsoleWhereY(), 5);
}

TEST_F(ConsoleTest, ColoursFollowThePcAttributeRules) {
  // The low four bits hold the foreground, the next three the background, the top bit blink. A
  // foreground above 15 sets blink: 20 is 16 + 4, so on background 4 it gives 0xC4. Background 12
  // keeps only its low three bits, 4. The last case also shows that a plain foreground clears
  // blink again.
  struct Case {
    int fore, back;
    uint8_t attr;
  } cases[] = {
      {7, 0, 0x07}, {14, 1, 0x1E}, {140, 0, 0x8C}, {20, 4, 0xC4}, {9, 12, 0x49},
  };
  for (const Case& c : cases) {
    ConsoleTextColor(c.fore);
    ConsoleTextBackground(c.back);
    EXPECT_EQ(Console.textAttr, c.attr) << c.fore << "/" << c.back;
  }
}

TEST_F(ConsoleTest, ClearsUseTheCurrentAttribute) {
  ConsoleTextBackground(1);
  ConsoleWrite("hello world");
  ConsoleGotoXY(6, 1);
  ConsoleClrEol();
  EXPECT_EQ(ScreenRow(1), "hello");
  EXPECT_EQ(ScreenAttr(80, 1), 0x17);
  ConsoleClrScr();
  EXPECT_EQ(ScreenRow(1), "");
  EXPECT_EQ(ScreenAttr(1, 25), 0x17);
}

TEST_F(ConsoleTest, TallModeHasFiftyRowsAndSmallerCells) {
  ConsoleTextMode(ModeColour80 + ModeFont8x8);
  EXPECT_EQ(Console.rows, 50);
  Registers r;
  // BIOS font information: CX comes back as the character height in scan lines.
  r.ax = 0x1130;
  BiosVideo(r);
  EXPECT_EQ(r.cx, 8);
  ConsoleTextMode(ModeColour80);
  EXPECT_EQ(Console.rows, 25);
}

TEST_F(ConsoleTest, LineInputEditsWithBackspaceAndKeepsTheFirst255Characters) {
  FakeLocalKeys("abc\bd\r");
  EXPECT_EQ(ConsoleReadLine(), "abd");
  FakeLocalKeys(std::string(300, 'q') + "\r");
  EXPECT_EQ(ConsoleReadLine().size(), 255u);
  KeyboardSetEnded(true);
  EXPECT_EQ(ConsoleReadLine(), "");  // input that has ended reads as an empty line
}

TEST(KeyboardScanTest, AltLettersFollowThePcKeyboardRows) {
  // Codes count along each keyboard row, from Q = 16, A = 30 and Z = 44, so C is 44 + 2. Anything
  // but a letter gives 0.
  EXPECT_EQ(Scan::AltLetter('Q'), 16);
  EXPECT_EQ(Scan::AltLetter('c'), 46);
  EXPECT_EQ(Scan::AltLetter('H'), 35);
  EXPECT_EQ(Scan::AltLetter('M'), 50);
  EXPECT_EQ(Scan::AltLetter('1'), 0);
}

TEST_F(ConsoleTest, LineInputTellsHowItEndedAndCtrlCBreaksOff) {
  std::string line;
  // The literal is split because c and d are hex digits and would otherwise be taken into the \x03
  // escape.
  FakeLocalKeys("ab\x03" "cd\r");
  EXPECT_EQ(ConsoleReadLineEnd(line), LineInputEnd::Interrupted);
  EXPECT_EQ(line, "ab");
  EXPECT_EQ(ScreenRow(1), "ab^C");
  EXPECT_EQ(ConsoleReadLineEnd(line), LineInputEnd::Enter);
  EXPECT_EQ(line, "cd");
  KeyboardSetEnded(true);
  FakeLocalKeys("e");
  EXPECT_EQ(ConsoleReadLineEnd(line), LineInputEnd::InputEnded);
  EXPECT_EQ(line, "e");
}

TEST_F(ConsoleTest, ASetupsAnswerIsBrokenOffByCtrlCOrByInputEndingBeforeIt) {
  struct Case {
    const char* keys;
    bool ended;  // the sysop's input ends after the keys
    bool answered;
    const char* line;
  } cases[] = {
      {"yes\r", false, true, "yes"},
      {"\r", false, true, ""},
      {"ye\x03s\r", false, false, "ye"},
      {"last", true, true, "last"},  // a last line without its Enter
      {"", true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // An interrupted case leaves "s\r" unread, which the next case would otherwise receive.
    HingewayResetForTest();
    FakeLocalKeys(c.keys);
    KeyboardSetEnded(c.ended);
    std::string line;
    EXPECT_EQ(ConsoleReadAnswer(line), c.answered);
    EXPECT_EQ(line, c.line);
  }
}

TEST_F(ConsoleTest, ALineThatCannotFailIgnoresCtrlC) {
  FakeLocalKeys("x\x03y\r");
  std::string line;
  EXPECT_EQ(ProgramRun([&] { line = ConsoleReadLine(); }), 0);
  EXPECT_EQ(line, "xy");
  EXPECT_EQ(ScreenRow(1), "xy");
}
