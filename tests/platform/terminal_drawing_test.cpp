// How the console reaches a sysop's terminal that is not the PC's: CP437 in
// ASCII where the locale knows no UTF-8, and an 80x25 screen on a terminal of
// another size.
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/cp437_ascii.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_layout.h"

TEST(Cp437AsciiTest, EveryCharacterIsOnePrintableAsciiCharacter) {
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    EXPECT_GE(Cp437ToAscii[c], 0x20);
    EXPECT_LT(Cp437ToAscii[c], 0x7F);
  }
  for (int c = 0x20; c < 0x7F; ++c) EXPECT_EQ(Cp437ToAscii[c], char(c)) << c;
}

TEST(Cp437AsciiTest, NothingBecomesAQuestionMarkButQuestionMarks) {
  for (int c = 0; c < 256; ++c) {
    const bool questionMark = Cp437ToUnicode[c] == U'?' || Cp437ToUnicode[c] == U'¿';
    EXPECT_EQ(Cp437ToAscii[c] == '?', questionMark) << c;
  }
}

TEST(Cp437AsciiTest, LookAlikes) {
  struct Case {
    char32_t unicode;
    char ascii;
  } cases[] = {
      {U'■', '*'}, {U'─', '-'}, {U'│', '|'}, {U'┌', '+'}, {U'┘', '+'}, {U'┼', '+'}, {U'═', '='},
      {U'║', '|'}, {U'╔', '+'}, {U'╝', '+'}, {U'░', '#'}, {U'▒', '#'}, {U'▓', '#'}, {U'█', '#'},
      {U'▀', '#'}, {U'→', '>'}, {U'←', '<'}, {U'↑', '^'}, {U'↓', 'v'}, {U'►', '>'}, {U'▲', '^'},
      {U'é', 'e'}, {U'Ä', 'A'}, {U'ñ', 'n'}, {U'Ç', 'C'}, {U'ü', 'u'}, {U'·', '.'}, {U'±', '+'},
      {U'°', 'o'}, {U'²', '2'}, {U'\u00A0', ' '},
  };
  for (const Case& c : cases) {
    const uint8_t cp437 = UnicodeToCp437(c.unicode);
    ASSERT_NE(cp437, '?') << uint32_t(c.unicode);
    EXPECT_EQ(Cp437ToAscii[cp437], c.ascii) << uint32_t(c.unicode);
  }
  EXPECT_EQ(Cp437ToAscii[0], ' ');
}

TEST(TerminalLayoutTest, ASmallerTerminalShowsTheBottomRows) {
  struct Case {
    int consoleRows, rows, columns;
    int firstShown;   // the console row on the terminal's top row
    int columnsShown;
  } cases[] = {
      {25, 25, 80, 1, 80},   // as the console
      {25, 50, 132, 1, 80},  // larger: as today, the rest left blank
      {25, 24, 80, 2, 80},   // the usual terminal: the top row gives way
      {25, 10, 80, 16, 80},
      {25, 1, 80, 25, 80},   // the status line alone
      {25, 24, 60, 2, 60},   // narrower: cut at the right
      {50, 25, 80, 26, 80},  // the tall screen on an ordinary terminal
      {25, 0, 0, 1, 80},     // size unknown: drawn as the console is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    const TerminalLayout layout = TerminalLayoutFor(c.consoleRows, c.rows, c.columns);
    EXPECT_EQ(layout.columns, c.columnsShown);
    EXPECT_EQ(TerminalRowOf(layout, c.firstShown), 1);
    EXPECT_EQ(TerminalRowOf(layout, c.firstShown - 1), 0);  // hidden (row 0 for the first case)
    // The status line stays on the terminal's last row, the local-only row above it.
    const int lastRow = c.rows > 0 && c.rows < c.consoleRows ? c.rows : c.consoleRows;
    EXPECT_EQ(TerminalRowOf(layout, c.consoleRows), lastRow);
    if (lastRow > 1) {
      EXPECT_EQ(TerminalRowOf(layout, c.consoleRows - 1), lastRow - 1);
    }
    EXPECT_EQ(layout.cut, c.firstShown > 1 || c.columnsShown < 80);
  }
}

TEST(TerminalLayoutTest, TheNoteSaysWhatIsNotShownWithinTheColumnsShown) {
  struct Case {
    int consoleRows, rows, columns;
    const char* note;
  } cases[] = {
      {25, 25, 80, ""},
      {25, 30, 100, ""},
      {25, 24, 80, "The door's screen is 80x25, this terminal 80x24: the top row is not shown."},
      {25, 20, 80, "The door's screen is 80x25, this terminal 80x20: the top 5 rows are not shown."},
      {50, 26, 80, "The door's screen is 80x50, this terminal 80x26: the top 24 rows are not shown."},
      {25, 25, 79, "The door's screen is 80x25, this terminal 79x25: column 80 is not shown."},
      {25, 25, 70, "Door 80x25, terminal 70x25: columns 71-80 not shown."},
      {25, 24, 79, "Door 80x25, terminal 79x24: the top row and column 80 not shown."},
      {25, 24, 60, "Not shown: the top row and columns 61-80"},
      {25, 10, 20, "Not shown: the top 15 rows and columns 21-80"},  // cut at 20 by the drawing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    const TerminalLayout layout = TerminalLayoutFor(c.consoleRows, c.rows, c.columns);
    const std::string note = TerminalLayoutNote(layout, c.consoleRows, c.rows, c.columns);
    EXPECT_EQ(note, c.note);
    if (c.columns >= 60) {
      EXPECT_LE(note.size(), size_t(layout.columns));
    }
  }
}
