// The door's copy of the caller's screen against an established emulator
// (libvterm) reading the same bytes: the same cells, colours and cursor; and
// a row drawn again from the copy, after something else stood on it, leaves
// the caller's terminal exactly as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/caller_screen.h"
#include "platform/terminal/terminal.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/fake_platform.h"

namespace {

int PaletteIndex(int code, int base, int brightBase) {
  if (code >= base && code <= base + 7) return code - base;
  if (code >= brightBase && code <= brightBase + 7) return code - brightBase + 8;
  return -1;
}

// The model's cells as the emulator reports them.
CallerView ModelView() {
  CallerView view;
  view.cells.assign(CallerRows, std::vector<CallerLook>(CallerColumns));
  for (int y = 0; y < CallerRows; ++y)
    for (int x = 0; x < CallerColumns; ++x) {
      const CallerCell& c = CallerScreen.cells[y][x];
      CallerLook& look = view.cells[size_t(y)][size_t(x)];
      look.ch = Cp437ToUnicode[c.ch];
      look.fore = PaletteIndex(c.pen.fore, 30, 90);
      look.back = PaletteIndex(c.pen.back, 40, 100);
      look.bold = c.pen.bold;
      look.underline = c.pen.underline;
      look.blink = c.pen.blink;
      look.reverse = c.pen.reverse;
    }
  // A cursor waiting beyond the last column shows in it, as terminals show it.
  view.cursorX = CallerScreen.x;
  view.cursorY = CallerScreen.y;
  return view;
}

std::string At(int row, int column) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H"; }

struct Case {
  const char* name;
  std::string bytes;
};

std::vector<Case> Screens() {
  std::string full;
  for (int row = 1; row <= 24; ++row)
    full += "\x1b[0;3" + std::to_string(row % 8) + "m" + std::string(79, char('A' + row % 26)) + "\r\n";
  std::string scrolled;
  for (int line = 1; line <= 40; ++line) scrolled += "line " + std::to_string(line) + "\r\n";
  return {
      {"plain text and line ends", "Hello\r\nworld\r\n  indented"},
      {"the door's colours", "\x1b[0;37m\x1b[40mgrey\x1b[1;33myellow\x1b[0;36mcyan\x1b[1;5;31mblink\x1b[0;44m blue "},
      {"a form feed clears and homes", "junk\r\njunk\x1b[1;32m\x0cclean"},
      {"positions and clearing", At(5, 10) + "abc" + At(5, 12) + "\x1b[K" + At(24, 70) + "corner" + At(3, 1) +
                                     "\x1b[1;31mred\x1b[0m" + At(10, 5) + "\x1b[1K"},
      {"cursor moves, clamped at the edges", "\x1b[5B\x1b[10Cx\x1b[99Ay\x1b[99Dz\x1b[3Bq\x1b[200C!"},
      {"erase in display", full + At(12, 40) + "\x1b[J" + At(6, 20) + "\x1b[1J"},
      {"a full screen ending on the bottom row", full},
      {"eighty columns wrap only with the next character",
       At(3, 1) + std::string(80, 'w') + At(4, 1) + std::string(81, 'v') + At(10, 1) + std::string(80, 'p')},
      {"scrolling", scrolled},
      {"tabs", "a\tb\tc" + At(2, 78) + "\tX"},
      {"save and restore with the cursor's colour", At(6, 6) + "\x1b[1;35m\x1b" + "7" + At(1, 1) + "\x1b[0mz\x1b" + "8w"},
      {"sequences that are not ours", "\x1b[?25l\x1b[?7hA\x1b[>1cB\x1b(BC\x1b[0mE"},
      {"bright colours and attributes", "\x1b[91mr\x1b[102mg\x1b[4mu\x1b[7mv\x1b[27;24;49;39mplain\x1b[22m"},
      {"CP437 art", "\x1b[1;33m\xc9\xcd\xcd\xbb\r\n\xba\xdb\xb2\xba\r\n\xc8\xcd\xcd\xbc \x82\x9b\x80"},
      {"controls inside a sequence", "abc\x1b[1\r;4Hz\x1b[5\bCq"},
      // (No more than sixteen parameters here: libvterm 0.1.4 itself breaks on more.)
      {"many parameters and huge values", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;31mx" + At(99999, 99999) +
                                             "\x1b[123456789Dy"},
      {"a cursor waiting beyond the last column", At(7, 75) + "\x1b[1;32m" + "abcdef"},
  };
}

TEST(CallerScreenTest, ReadsWhatTheCallerIsSentAsAnEmulatorDoes) {
  for (const Case& c : Screens()) {
    SCOPED_TRACE(c.name);
    CallerScreenReset();
    CallerScreenFeed(c.bytes);
    EXPECT_EQ(CallerViewDifferences(ModelView(), CallerTerminalView(c.bytes)), "");
    // Byte by byte: every sequence may arrive split anywhere.
    CallerScreenReset();
    for (char b : c.bytes) CallerScreenFeed(std::string_view(&b, 1));
    EXPECT_EQ(CallerViewDifferences(ModelView(), CallerTerminalView(c.bytes)), "");
  }
}

TEST(CallerScreenTest, ARowDrawnAgainLeavesTheTerminalAsItWas) {
  for (const Case& c : Screens()) {
    for (int row : {1, 7, 24}) {
      SCOPED_TRACE(std::string(c.name) + ", row " + std::to_string(row));
      CallerScreenReset();
      CallerScreenFeed(c.bytes);
      // Something else over the row, in colours of its own, the cursor put back.
      const CallerPen over{33, 41, true};
      std::string sent = c.bytes + At(row, 1) + CallerPenSequence(over) + std::string(79, '#') +
                         CallerCursorBack(over);
      sent += CallerRowRedraw(row, 79, CallerScreen.pen);
      // The next text lands where it would have, in the colours it would have had.
      const std::string next = "Nx\r\ny";
      EXPECT_EQ(CallerViewDifferences(CallerTerminalView(sent + next), CallerTerminalView(c.bytes + next)), "");
    }
  }
}

// ANSI-BBS terminals save and restore the cursor with CSI s and u (libvterm
// does not, so this one is checked by itself).
TEST(CallerScreenTest, CsiSAndUSaveAndRestoreThePosition) {
  CallerScreenReset();
  CallerScreenFeed(At(4, 4) + "\x1b[s" + At(9, 9) + "q\x1b[u!");
  EXPECT_EQ(CallerScreen.cells[3][3].ch, '!');
  EXPECT_EQ(CallerScreen.cells[8][8].ch, 'q');
  EXPECT_EQ(CallerScreen.x, 5);
  EXPECT_EQ(CallerScreen.y, 4);
}

TEST(CallerScreenTest, ParametersPastSixteenAreDropped) {
  CallerScreenReset();
  std::string many = "\x1b[";
  for (int i = 0; i < 100000; ++i) many += "1;";
  CallerScreenFeed(many + "31mx");
  EXPECT_EQ(CallerScreen.cells[0][0].ch, 'x');
  EXPECT_TRUE(CallerScreen.cells[0][0].pen.bold);
  EXPECT_EQ(CallerScreen.cells[0][0].pen.fore, 39);  // the 31 came past the sixteenth
}

TEST(CallerScreenTest, APenIsWrittenFromAReset) {
  EXPECT_EQ(CallerPenSequence(CallerPen{}), "\x1b[0m");
  EXPECT_EQ(CallerPenSequence(CallerPen{33, 40, true}), "\x1b[0;1;33;40m");
  CallerPen all{97, 104, true, true, true, true};
  EXPECT_EQ(CallerPenSequence(all), "\x1b[0;1;4;5;7;97;104m");
}

TEST(CallerScreenTest, NothingIsSentForAColourTheTerminalAlreadyHas) {
  CallerScreenReset();
  CallerScreenFeed(At(3, 5) + "plain");
  // Pen already right: only the position.
  EXPECT_EQ(CallerCursorBack(CallerPen{}), "\x1b[3;10H");
  EXPECT_EQ(CallerRowRedraw(3, 12, CallerPen{}), "\x1b[3;1H    plain   \x1b[3;10H");
}

}  // namespace
