/*
 * Checks the ANSI interpreter by writing escape text to a faked console and reading back the text
 * attribute, cursor position, screen cells and driver state. Most tests are tables of cases run
 * through one loop, which resets the shared console and driver before each case so that colours,
 * bold or half-read sequences don't carry over. Several tests cut the text between writes, because
 * a sequence may arrive in pieces and must act as if it came whole.
 */
#include <gtest/gtest.h>

#include <string>

#include "ansi/ansi.h"
#include "platform/terminal/console.h"
#include "tests/support/fake_platform.h"

namespace {

class AnsiInterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override { HingewayResetForTest(); }
};

// Gives two hex digits, so 14 prints as 0x0E; compared raw, a uint8_t would be printed by the test
// library as a character.
std::string Hex(uint8_t v) {
  static const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[v >> 4] + digits[v & 15];
}

// The attribute holds the foreground in the low four bits (8 makes it bright), the background in
// the next three and blink in the top bit. So 0x8C is blink, black background and bright red (4 +
// 8). Bold counts for colours that follow it: 1;31 gives 0x0C, while 31;1 leaves 0x04. A sequence
// that sets no colour brightens the current one instead, as 0;36 followed by 1 alone turns 0x03
// into 0x0B.
TEST_F(AnsiInterpreterTest, ColoursFollowTheAttributeRules) {
  struct Case {
    const char* name;
    std::string input;
    uint8_t attr;  // the console's text attribute afterwards
  } cases[] = {
      {"reset is light grey on black", "\x1b[1;33;44m\x1b[0m", 0x07},
      {"reset with a background keeps grey", "\x1b[1;31m\x1b[0;44m", 0x17},
      {"bold before the colour: yellow", "\x1b[1;33m", 0x0E},
      {"blink after a reset: blinking dim red", "\x1b[0m\x1b[5;31m", 0x84},
      {"bold after the colour leaves it dim", "\x1b[0m\x1b[31;1m", 0x04},
      {"bold before the colour makes it bright", "\x1b[0m\x1b[1;31m", 0x0C},
      {"100 reads as 10 and 0: a reset", "\x1b[1;33;44m\x1b[100m", 0x07},
      {"no parameters brighten the current colour", "\x1b[0;32m\x1b[m", 0x0A},
      {"J without parameters brightens too", "\x1b[0;34m\x1b[J", 0x09},
      {"bold alone brightens the current colour", "\x1b[0;36m\x1b[1m", 0x0B},
      {"bold stays on for later colours", "\x1b[1;32m\x1b[33m", 0x0E},
      {"reset with bold: bright white", "\x1b[0;1m", 0x0F},
      {"reset with bold and blink keeps both", "\x1b[0;1;5m", 0x8F},
      {"blink and bold in either order before a colour", "\x1b[0;5;1;31m", 0x8C},
      {"blink alone does not blink the current colour", "\x1b[0m\x1b[5m", 0x07},
      {"blink applies to the next colour", "\x1b[0m\x1b[5m\x1b[32m", 0x82},
      {"a reset after a background keeps the background", "\x1b[44;0m", 0x17},
      {"a colour after a reset drops the background", "\x1b[44m\x1b[0;31m", 0x04},
      {"a colour without a reset keeps the background", "\x1b[44m\x1b[31m", 0x14},
      {"black on white", "\x1b[0;47;30m", 0x70},
      {"background ignores bold", "\x1b[0;1;41m", 0x4F},
      {"unknown numbers leave it untouched: it brightens", "\x1b[0;31m\x1b[7;39;49m", 0x0C},
      {"separators may be anything", "\x1b[0m\x1b[1x33m", 0x0E},
      {"ESC and a letter drops bold", "\x1b[0;1m\x1bx\x1b[31m", 0x04},
      {"split over calls", "\x1b[1;3|3m", 0x0E},
  };
  for (const Case& c : cases) {
    // The fixture resets once per test, not per case; without this, bold from one row would
    // brighten the next.
    HingewayResetForTest();
    // "|" marks where the text is split into two writes.
    const size_t bar = c.input.find('|');
    if (bar == std::string::npos) {
      AnsiWrite(c.input);
    } else {
      // For the split case the first write ends in the middle of the number 33, so the interpreter
      // has to keep the digit 3 until the second write brings the rest.
      AnsiWrite(c.input.substr(0, bar));
      AnsiWrite(c.input.substr(bar + 1));
    }
    EXPECT_EQ(Hex(Console.textAttr), Hex(c.attr)) << c.name;
  }
}

// From the reset state the attribute is light grey, 0x07, and brightening adds 8 to give 0x0F.
TEST_F(AnsiInterpreterTest, TheFirstColourlessBrighteningUsesLightGrey) {
  AnsiWrite("\x1b[m");
  EXPECT_EQ(Console.textAttr, 0x0F);
}

// A move that would leave the screen is dropped whole, not shortened: up 3 from row 2 stays on row
// 2. A number takes at most two digits and the one character after it is skipped, so in 120;5H the
// row is 12, the 0 is skipped, and the semicolon found where the column should start leaves column
// 1. A lower-case h or l does not end a sequence, which is why ?7h runs on to the next H and reads
// 7 as the column.
TEST_F(AnsiInterpreterTest, CursorMovesAndTheirLimits) {
  struct Case {
    const char* name;
    int fromX, fromY;
    std::string input;
    int toX, toY;
  } cases[] = {
      {"H row and column", 10, 10, "\x1b[5;80H", 80, 5},
      {"f row and column", 10, 10, "\x1b[5;80f", 80, 5},
      {"H alone homes", 10, 10, "\x1b[H", 1, 1},
      {"three-digit row: 12, then one character skipped", 1, 1, "\x1b[120;5H", 1, 12},
      {"row only", 1, 1, "\x1b[7H", 1, 7},
      {"no row, column after one skipped character", 1, 1, "\x1b[;7H", 7, 1},
      {"row and an empty column", 1, 1, "\x1b[5;H", 1, 5},
      {"three-digit column keeps two digits", 1, 1, "\x1b[5;123H", 12, 5},
      {"leading zeros", 1, 1, "\x1b[05;07H", 7, 5},
      {"any separator is skipped", 1, 1, "\x1b[5:9H", 9, 5},
      {"column past the window is ignored", 3, 3, "\x1b[5;99H", 3, 3},
      {"row 0 is ignored", 3, 3, "\x1b[0;5H", 3, 3},
      {"up within the screen", 10, 5, "\x1b[3A", 10, 2},
      {"up past row 1 does not move at all", 10, 2, "\x1b[3A", 10, 2},
      {"up without a count is one row", 10, 5, "\x1b[A", 10, 4},
      {"right without a count", 10, 5, "\x1b[C", 11, 5},
      {"right by 0 does not move", 10, 5, "\x1b[0C", 10, 5},
      {"right up to column 80", 77, 5, "\x1b[3C", 80, 5},
      {"right past column 80 is skipped", 78, 5, "\x1b[3C", 78, 5},
      {"right by two digits", 1, 1, "\x1b[15C", 16, 1},
      {"right by three digits uses two", 1, 1, "\x1b[155C", 16, 1},
      {"left to column 1", 4, 5, "\x1b[3D", 1, 5},
      {"left past column 1 is skipped", 3, 5, "\x1b[3D", 3, 5},
      {"down to row 25", 1, 22, "\x1b[3B", 1, 25},
      {"down past row 25 is skipped", 1, 23, "\x1b[3B", 1, 23},
      {"save and restore", 10, 5, "\x1b[s\x1b[20;30H\x1b[u", 10, 5},
      {"restore before any save stays", 10, 5, "\x1b[u", 10, 5},
      {"?7h collects up to the H of Hello", 1, 3, "\x1b[?7hH", 7, 1},
      {"an unknown l runs on to an H", 1, 3, "\x1b[?25lH", 25, 1},
      {"split in the parameters", 1, 1, "\x1b[1|2;4|0H", 40, 12},
      {"split right after ESC", 1, 1, "\x1b|[5;6H", 6, 5},
  };
  for (const Case& c : cases) {
    HingewayResetForTest();
    ConsoleGotoXY(c.fromX, c.fromY);
    std::string rest = c.input;
    // Writes the text up to each bar and then removes that piece with its bar, so a case may be
    // cut more than once: 1|2;4|0H arrives in three writes and must still reach row 12, column 40.
    for (size_t bar; (bar = rest.find('|')) != std::string::npos; rest.erase(0, bar + 1))
      AnsiWrite(rest.substr(0, bar));
    AnsiWrite(rest);
    EXPECT_EQ(ConsoleWhereX(), c.toX) << c.name;
    EXPECT_EQ(ConsoleWhereY(), c.toY) << c.name;
  }
}

TEST_F(AnsiInterpreterTest, MovesStayInsideTheWindow) {
  ConsoleWindow(1, 1, 80, 24);
  ConsoleGotoXY(1, 23);
  AnsiWrite("\x1b[2B");  // 25 is within the fixed limits but outside the window
  EXPECT_EQ(ConsoleWhereY(), 23);
  // The refused move must leave the cursor usable: one row down still reaches 24, the window's
  // last row.
  AnsiWrite("\x1b[B");
  EXPECT_EQ(ConsoleWhereY(), 24);
}

// Covers what is drawn between and inside sequences. A tab runs to the next stop, columns 8 and 16
// here, and also works while a sequence is pending: in ESC [ 2 tab C ! the tab moves to column 8,
// the C then goes two further, and the mark lands in column 10. Carriage return instead discards
// the pending sequence and leaves the cursor where it was, so AB starts at column 5.
TEST_F(AnsiInterpreterTest, TextAndControlCharacters) {
  struct Case {
    const char* name;
    int fromX, fromY;
    std::string input;
    // The row to inspect, which need not be the cursor's: the form feed case looks at row 2 to see
    // that it was cleared.
    int row;
    std::string rowText;  // the row afterwards, trailing spaces removed
    int toX, toY;
  } cases[] = {
      {"ESC and a letter shows the ESC glyph, drops the letter", 1, 1, "\x1bxAB", 1, "\x1b" "AB", 4, 1},
      {"ESC ESC: the first one is forgotten", 1, 1, "\x1b\x1b[2CZ", 1, "  Z", 4, 1},
      {"Hello after ?7h", 1, 3, "\x1b[?7hHello", 1, "      ello", 11, 1},
      {"tab at column 1 writes seven spaces", 1, 1, "ABCDEFGHIJ\r\tx", 1, "       xIJ", 9, 1},
      {"tab at column 8 writes eight spaces", 8, 1, "\tx", 1, std::string(15, ' ') + "x", 17, 1},
      {"tab at column 79 stops at 80", 79, 1, "\tx", 1, std::string(79, ' ') + "x", 1, 2},
      {"a tab inside a sequence acts at once", 1, 1, "\x1b[2\tC!", 1, "         !", 11, 1},
      {"CR abandons a sequence and is not shown", 5, 1, "\x1b[31\rAB", 1, "    AB", 7, 1},
      {"clear to the end of the line", 1, 1, "ABCDEF\x1b[3D\x1b[K", 1, "ABC", 4, 1},
      {"clear to the end of the line, lower case", 1, 1, "ABCDEF\x1b[3D\x1b[k", 1, "ABC", 4, 1},
      {"form feed clears and homes", 1, 1, "ABC\n\x0cX", 2, "", 2, 1},
      {"ESC[2J clears and homes", 5, 5, "ABC\x1b[2JX", 1, "X", 2, 1},
      {"ESC[2m clears as well", 5, 5, "ABC\x1b[2mX", 1, "X", 2, 1},
      {"music is cut at an A and moves up", 1, 5, "\x1b[MA\x0e", 4, "\x0e", 2, 4},
  };
  for (const Case& c : cases) {
    HingewayResetForTest();
    ConsoleGotoXY(c.fromX, c.fromY);
    AnsiWrite(c.input);
    EXPECT_EQ(ScreenRow(c.row), c.rowText) << c.name;
    // Trailing spaces are trimmed from the row text, so the cursor position is what reveals a
    // wrong number of them.
    EXPECT_EQ(ConsoleWhereX(), c.toX) << c.name;
    EXPECT_EQ(ConsoleWhereY(), c.toY) << c.name;
  }
}

TEST_F(AnsiInterpreterTest, FormFeedInTheMiddleOfASequence) {
  AnsiWrite("XYZ\r\nXYZ");
  // The literal is broken after \x0c because a hex escape takes in any hex digit that follows, and
  // the 1 would become part of it. The form feed clears the screen at once, but the pending 1;3
  // survives and is completed to 1;31.
  AnsiWrite("\x1b[1;3\x0c" "1mR");
  EXPECT_EQ(ScreenRow(1), "R");
  EXPECT_EQ(ScreenRow(2), "");
  EXPECT_EQ(ScreenAttr(1, 1), 0x0C);  // the sequence went on: bright red
}

TEST_F(AnsiInterpreterTest, ClearsUseTheCurrentBackground) {
  // Grey on blue, 0x17, fills the whole screen, down to the last cell, and the cursor goes home
  // for the text that follows.
  AnsiWrite("\x1b[0;44m\x1b[2J");
  EXPECT_EQ(ScreenAttr(80, 25), 0x17);
  AnsiWrite("\x1b[0;41mAB\x1b[K");
  // Only columns 3 to 80 of row 1 are cleared, in grey on red; row 2 below keeps the blue from the
  // first clear.
  EXPECT_EQ(ScreenAttr(3, 1), 0x47);
  EXPECT_EQ(ScreenAttr(80, 1), 0x47);
  EXPECT_EQ(ScreenAttr(1, 2), 0x17);
}

TEST_F(AnsiInterpreterTest, ASequenceOf300CharactersKeepsItsFirst255) {
  // ESC, then "[" and 299 characters none of which ends a sequence, then "m".
  const std::string body = "[" + std::string(299, 'x');
  // Cutting after 100 characters shows that the limit counts the whole sequence, not one write.
  AnsiWrite("\x1b" + body.substr(0, 100));
  AnsiWrite(body.substr(100) + "m");  // the "m" would be the 301st: dropped, but it ends collection
  EXPECT_FALSE(AnsiDriver.collecting);
  // The executor finds no command in the 255th character ("x") and writes
  // the 255 collected characters, then a line end.
  const std::string kept = body.substr(0, 255);
  EXPECT_EQ(ScreenRow(1), kept.substr(0, 80));
  EXPECT_EQ(ScreenRow(2), kept.substr(80, 80));
  EXPECT_EQ(ScreenRow(3), kept.substr(160, 80));
  // 255 characters fill three rows of 80 and leave 15 for the fourth; the line end then puts the
  // cursor at the start of row 5.
  EXPECT_EQ(ScreenRow(4), kept.substr(240));
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 5);
  EXPECT_EQ(Console.textAttr, 0x07);  // nothing was executed
  AnsiWrite("ok");  // and ordinary text follows
  EXPECT_EQ(ScreenRow(5), "ok");
}

// Draws one screen in a single write as the reference, then repeats it with each possible cut into
// two non-empty parts, and finally one byte at a time. The text mixes boxes, colours, save and
// restore, a tab and clears, so cuts fall inside numbers, right after ESC and between sequences.
TEST_F(AnsiInterpreterTest, EverySplitOfAScreenDrawsTheSameScreen) {
  const std::string screen =
      "\x0c\x1b[0;1;44m\x1b[2J\x1b[3;10H\xc9\xcd\xcd\xbb\x1b[4;10H\xba\x1b[1;33mHi\x1b[0;44m\xba"
      "\x1b[5;10f\xc8\xcd\xcd\xbc\x1b[s\x1b[20;1H\tTab\x1b[u\x1b[2A\x1b[5CX\x1b[K\r\nEnd\x1b[m";
  HingewayResetForTest();
  AnsiWrite(screen);
  // Two bytes a cell, character and attribute, copied by length so that a zero byte cannot end the
  // comparison early.
  const std::string whole(reinterpret_cast<const char*>(Console.videoMemory), 80 * 25 * 2);
  const int x = ConsoleWhereX(), y = ConsoleWhereY();
  const uint8_t attr = Console.textAttr;
  for (size_t cut = 1; cut < screen.size(); ++cut) {
    HingewayResetForTest();
    AnsiWrite(screen.substr(0, cut));
    AnsiWrite(screen.substr(cut));
    const std::string split(reinterpret_cast<const char*>(Console.videoMemory), 80 * 25 * 2);
    EXPECT_EQ(split, whole) << "cut at " << cut;
    EXPECT_EQ(ConsoleWhereX(), x) << "cut at " << cut;
    EXPECT_EQ(ConsoleWhereY(), y) << "cut at " << cut;
    EXPECT_EQ(Console.textAttr, attr) << "cut at " << cut;
  }
  // And byte by byte, as a screen file reaches it.
  HingewayResetForTest();
  for (char c : screen) AnsiWrite(std::string_view(&c, 1));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Console.videoMemory), 80 * 25 * 2), whole);
}

// Five columns hold no tab stop, so a tab that only waited for one would not end; the count of
// eight spaces has to stop it.
TEST_F(AnsiInterpreterTest, TabsCannotTrapANarrowWindow) {
  ConsoleWindow(1, 1, 5, 25);
  AnsiWrite("\t");
  EXPECT_EQ(ScreenRow(1), "");
  EXPECT_EQ(ConsoleWhereY(), 2);  // eight spaces: one row of five and three more
  EXPECT_EQ(ConsoleWhereX(), 4);
}

// The executor takes the sequence without its ESC, as the interpreter collected it.
TEST_F(AnsiInterpreterTest, ExecuteOnItsOwn) {
  AnsiExecute("");  // nothing to look at: nothing happens
  EXPECT_EQ(ConsoleWhereX(), 1);
  AnsiExecute("[5;9H");
  EXPECT_EQ(ConsoleWhereX(), 9);
  EXPECT_EQ(ConsoleWhereY(), 5);
  AnsiExecute("[1;32m");
  EXPECT_EQ(Console.textAttr, 0x0A);
  // The characters go to the cursor left by 5;9H, hence the eight spaces before them in row 5.
  AnsiExecute("[zz");  // no command: the characters and a line end
  EXPECT_EQ(ScreenRow(5), "        [zz");
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 6);
}

TEST_F(AnsiInterpreterTest, InitAnnouncesAndResetsTheMusicAndThePendingSequence) {
  AnsiWrite("\x1b[1;3");  // a sequence left pending
  // Values away from the defaults, so the checks below fail if the start-up code does not restore
  // them.
  AnsiDriver.music.octave = 2;
  AnsiDriver.music.beat = 100;
  ConsoleGotoXY(1, 1);
  AnsiInit();
  EXPECT_EQ(ScreenRow(1), " ANSI-BBS driver routines installed.");
  EXPECT_NE(ScreenRow(2), "");
  EXPECT_NE(ScreenRow(3), "");
  EXPECT_EQ(ConsoleWhereY(), 4);
  EXPECT_EQ(AnsiDriver.music.octave, 4);
  // Milliseconds in a beat at the default tempo of 120: 60000 / 120.
  EXPECT_EQ(AnsiDriver.music.beat, 500.0);
  EXPECT_FALSE(AnsiDriver.bold);
  // Had the pending 1;3 survived, this would complete 1;31m and draw nothing.
  AnsiWrite("1m");  // not a continuation any more: plain text
  EXPECT_EQ(ScreenRow(4), "1m");
}

TEST_F(AnsiInterpreterTest, TerminatorSetIsCaseSensitive) {
  // Both K and k end a sequence, but h and l do not; A and B do, which is why music containing
  // those notes is cut short.
  const std::string enders = "\x0e" "ABCDHJKfkmsu";
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(AnsiIsTerminator(uint8_t(c)), c != 0 && enders.find(char(c)) != std::string::npos) << c;
}

}  // namespace
