// Our local screen against an established terminal emulator (libvterm): the
// same ANSI screens must give the same 80x25 cells and colours, except where
// our interpreter deliberately reads ANSI the way ANSI-BBS screens on a DOS
// console did. Each such difference is listed below with a case showing it.
#include <gtest/gtest.h>
#include <vterm.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ansi/ansi.h"
#include "platform/terminal/console.h"
#include "platform/terminal/terminal.h"
#include "tests/support/fake_platform.h"

namespace {

constexpr int Columns = 80;
constexpr int Rows = 25;

struct Cell {
  char32_t ch;   // blank cells are ' '
  int attr;  // PC text attribute; above 255: a colour a PC console cannot show
};

struct Screen {
  Cell cells[Rows][Columns];
  int cursorX, cursorY;  // 1-based
};

bool Blank(char32_t c) { return c == ' ' || c == 0; }

// A blank cell shows only its background; anything else shows it all.
bool SameLook(const Cell& a, const Cell& b) {
  if (Blank(a.ch) && Blank(b.ch)) return (a.attr & 0x70) == (b.attr & 0x70);
  return a.ch == b.ch && a.attr == b.attr;
}

Screen Ours(const std::string& bytes) {
  HingewayResetForTest();
  AnsiWrite(bytes);
  Screen s;
  for (int y = 1; y <= Rows; ++y)
    for (int x = 1; x <= Columns; ++x)
      s.cells[y - 1][x - 1] = {Cp437ToUnicode[ConsoleCharAt(x, y)], ConsoleAttrAt(x, y)};
  s.cursorX = ConsoleWhereX();
  s.cursorY = ConsoleWhereY();
  return s;
}

// libvterm's cell colours as a PC attribute, reading bold as bright the way
// a BBS terminal does.
int VtermAttr(const VTermScreenCell& cell) {
  const bool defaultFore = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg), defaultBack = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
  if ((!defaultFore && !VTERM_COLOR_IS_INDEXED(&cell.fg)) || (!defaultBack && !VTERM_COLOR_IS_INDEXED(&cell.bg)))
    return 0x100;
  int fg = defaultFore ? 7 : cell.fg.indexed.idx;
  if (cell.attrs.bold && fg < 8) fg += 8;
  const int bg = defaultBack ? 0 : cell.bg.indexed.idx;
  if (fg > 15 || bg > 7) return 0x100;
  // The PC's colour order (blue in bit 0, red in bit 2), written out here so
  // the check does not lean on the interpreter's own tables.
  constexpr int PcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return PcColour[fg & 7] | (fg & 8) | PcColour[bg] << 4 | (cell.attrs.blink ? 0x80 : 0);
}

Screen Vterm(const std::string& bytes) {
  VTerm* vt = vterm_new(Rows, Columns);
  vterm_set_utf8(vt, 1);
  VTermScreen* vs = vterm_obtain_screen(vt);
  vterm_screen_reset(vs, 1);
  vterm_state_set_bold_highbright(vterm_obtain_state(vt), 1);
  // The caller's terminal shows CP437: hand libvterm the same characters.
  std::string utf8;
  for (char c : bytes) utf8 += uint8_t(c) >= 0x80 ? Cp437ToUtf8(uint8_t(c)) : std::string(1, c);
  vterm_input_write(vt, utf8.data(), utf8.size());
  Screen s;
  for (int y = 0; y < Rows; ++y)
    for (int x = 0; x < Columns; ++x) {
      VTermScreenCell cell;
      vterm_screen_get_cell(vs, VTermPos{y, x}, &cell);
      s.cells[y][x] = {cell.chars[0] == 0 ? U' ' : char32_t(cell.chars[0]), VtermAttr(cell)};
    }
  VTermPos cursor;
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
  s.cursorX = cursor.col + 1;
  s.cursorY = cursor.row + 1;
  vterm_free(vt);
  return s;
}

// The differing cells, described; empty when the screens look the same.
std::string Differences(const Screen& ours, const Screen& theirs, bool withCursor = true) {
  std::ostringstream out;
  int total = 0;
  for (int y = 0; y < Rows; ++y)
    for (int x = 0; x < Columns; ++x) {
      const Cell& a = ours.cells[y][x];
      const Cell& b = theirs.cells[y][x];
      if (SameLook(a, b)) continue;
      if (++total <= 8)
        out << "(" << x + 1 << "," << y + 1 << ") ours U+" << std::hex << uint32_t(a.ch) << "/" << int(a.attr)
            << " libvterm U+" << uint32_t(b.ch) << "/" << int(b.attr) << std::dec << "\n";
    }
  if (total > 8) out << "... " << total << " cells differ\n";
  if (withCursor && (ours.cursorX != theirs.cursorX || ours.cursorY != theirs.cursorY))
    out << "cursor ours (" << ours.cursorX << "," << ours.cursorY << ") libvterm (" << theirs.cursorX << ","
        << theirs.cursorY << ")\n";
  return out.str();
}

std::string At(int row, int column) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H"; }

// A framed title screen, as drawn with a DOS ANSI editor.
std::string BoxScreen() {
  std::string s = "\x1b[0m\x1b[2J\x1b[H";
  s += "\x1b[0;1;34;44m" + At(3, 10) + "\xc9" + std::string(58, '\xcd') + "\xbb";
  for (int row = 4; row <= 9; ++row)
    s += At(row, 10) + "\xba" + "\x1b[0;44m" + std::string(58, ' ') + "\x1b[1;34m\xba";
  s += At(10, 10) + "\xc8" + std::string(58, '\xcd') + "\xbc";
  s += At(5, 25) + "\x1b[1;33mT U M B L E R O C K";
  s += At(7, 20) + "\x1b[0;37;44mCrack the vault in \x1b[1;37mfive\x1b[0;37;44m tries";
  s += At(8, 22) + "\x1b[0;5;1;31;44mNEW!\x1b[0;36;44m today's winners below";
  s += "\x1b[0m" + At(12, 1);
  s += "\x1b[0;32m\xda\xc4\xc4\xc4\xc2\xc4\xc4\xc4\xbf\r\n\xb3 1 \xb3 2 \xb3\r\n\xc0\xc4\xc4\xc4\xc1\xc4\xc4\xc4\xd9\r\n";
  s += "\x1b[1;30m\xb0\xb0\xb1\xb1\xb2\xb2\xdb\xdb\x1b[0;31m\xdc\xdf\xdd\xde\x1b[0m\r\n";
  return s;
}

// Every foreground on every background, normal and bright.
std::string ColourScreen() {
  std::string s = "\x1b[0m\x1b[2J\x1b[H";
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < 8; ++fg) {
      s += "\x1b[0;3" + std::to_string(fg) + ";4" + std::to_string(bg) + "mAb";
      s += "\x1b[1;3" + std::to_string(fg) + "mCd";
    }
    s += "\x1b[0m\r\n";
  }
  s += "\x1b[1m bright grey \x1b[0;5;33m blinking brown \x1b[0;1;5;35;42m all at once \x1b[0m\r\n";
  s += "\x1b[36mcyan \x1b[1mbright cyan \x1b[44mon blue \x1b[0;47;30m black on white \x1b[0m\r\n";
  return s;
}

// Relative cursor movement within the screen.
std::string CursorScreen() {
  std::string s = "\x1b[0m\x1b[2J\x1b[H";
  s += At(10, 40) + "X\x1b[2AUp\x1b[3BDown\x1b[10DLeft\x1b[12CRight";
  s += "\x1b[H\x1b[5BFive down\x1b[1;1fHome\x1b[20;70fHVP";
  s += "\x1b[A\x1b[A\x1b[C\x1b[DSingle\x1b[15;1H\x1b[12C\x1b[12C|";
  s += "\r\n\x1b[1;32mNext line\x1b[25;1HBottom row";
  return s;
}

// Clearing lines and the screen in colour.
std::string ClearScreen() {
  std::string s = "\x1b[0m\x1b[2J\x1b[H";
  for (int row = 1; row <= 24; ++row) s += std::string(60, char('A' + row % 26)) + "\r\n";
  s += "\x1b[0;41m" + At(3, 10) + "\x1b[K" + At(5, 1) + "\x1b[K";
  s += "\x1b[0;42m" + At(7, 59) + "\x1b[k";
  s += "\x1b[44m\x1b[2J\x1b[H\x1b[1;37mAfter a clear in blue\r\n";
  s += "\x1b[0;43m" + At(4, 20) + "\x1b[KYellow tail";
  return s;
}

// Lines longer than the screen is wide, and output past the bottom row.
std::string LongLineScreen() {
  std::string s = "\x1b[0m\x1b[2J\x1b[H";
  for (int i = 0; i < 200; ++i) s += char('a' + i % 26);
  s += "\r\n\x1b[1;36m";
  for (int i = 0; i < 130; ++i) s += char('0' + i % 10);
  s += "\x1b[0m\r\n";
  for (int line = 1; line <= 30; ++line) s += "\x1b[0;3" + std::to_string(line % 8) + "mScrolled line " + std::to_string(line) + "\r\n";
  s += std::string(95, '=') + " end";
  return s;
}

// A menu in the style of a BBS door: shaded blocks, two-digit positions.
std::string MenuScreen() {
  std::string s = "\x0c\x1b[0;1;37m\x1b[2J";  // a form feed first, as DoorClrScr sends
  s += "\x1b[1;1H\x1b[0;34m" + std::string(79, '\xdc');
  s += At(2, 1) + "\x1b[0;1;44m" + std::string(79, ' ');
  s += At(2, 30) + "\x1b[1;33;44m  MAIN MENU  ";
  const char* items[] = {"[P]lay the vault", "[W]inners today", "[I]nstructions", "[Q]uit to BBS"};
  for (int i = 0; i < 4; ++i) {
    s += At(6 + 2 * i, 28) + "\x1b[0;1;36m" + std::string(1, items[i][0]) + "\x1b[1;37m" + std::string(1, items[i][1]);
    s += "\x1b[0;36m" + std::string(1, items[i][2]) + "\x1b[0;37m" + (items[i] + 3);
  }
  s += At(16, 20) + "\x1b[1;30m\xb0\xb1\xb2\xdb\x1b[1;37m Choice: \x1b[0;1m";
  s += At(23, 1) + "\x1b[0;44m\x1b[K\x1b[1;37m Time left: 42 min";
  s += "\x1b[0m" + At(16, 38);
  return s;
}

TEST(AnsiVtermCompare, RealisticScreensAgree) {
  const struct {
    const char* name;
    std::string bytes;
  } screens[] = {
      {"box drawing", BoxScreen()},      {"colours", ColourScreen()},     {"cursor moves", CursorScreen()},
      {"clears", ClearScreen()},         {"long lines", LongLineScreen()}, {"menu", MenuScreen()},
  };
  for (const auto& screen : screens) {
    const Screen ours = Ours(screen.bytes);
    const Screen theirs = Vterm(screen.bytes);
    EXPECT_EQ(Differences(ours, theirs), "") << screen.name;
    // Also byte by byte, as a screen file arrives.
    HingewayResetForTest();
    for (char c : screen.bytes) AnsiWrite(std::string_view(&c, 1));
    for (int y = 1; y <= Rows; ++y)
      for (int x = 1; x <= Columns; ++x)
        ASSERT_EQ(ConsoleAttrAt(x, y), ours.cells[y - 1][x - 1].attr) << screen.name << " byte by byte";
    EXPECT_EQ(ConsoleWhereX(), ours.cursorX) << screen.name;
    EXPECT_EQ(ConsoleWhereY(), ours.cursorY) << screen.name;
  }
}

TEST(AnsiVtermCompare, TheScreensAreNotBlank) {
  // A comparison of two empty screens would prove nothing.
  for (const std::string& bytes : {BoxScreen(), ColourScreen(), CursorScreen(), ClearScreen(), LongLineScreen(), MenuScreen()}) {
    const Screen s = Ours(bytes);
    int drawn = 0;
    for (const auto& row : s.cells)
      for (const Cell& c : row) drawn += !Blank(c.ch);
    EXPECT_GT(drawn, 20);
  }
}

// Where we deliberately differ: each case says what our screen shows, and
// checks that libvterm really shows something else.
TEST(AnsiVtermCompare, DeliberateDifferences) {
  using Check = std::function<bool(const Screen&)>;
  auto cellIs = [](int x, int y, char32_t ch) { return [=](const Screen& s) { return s.cells[y - 1][x - 1].ch == ch; }; };
  auto attrAt = [](int x, int y, uint8_t attr) {
    return [=](const Screen& s) { return s.cells[y - 1][x - 1].attr == attr; };
  };
  const struct {
    const char* difference;
    std::string bytes;
    Check ours;
  } cases[] = {
      {"parameters have at most two digits: row 120 is row 12, column skipped", "\x1b[120;5HX", cellIs(1, 12, U'X')},
      {"ESC[100m is parameters 10 and 0: a reset", "\x1b[1;33;44m\x1b[100mX", attrAt(1, 1, 0x07)},
      {"bold brightens only colours after it", "\x1b[0;31;1mX", attrAt(1, 1, 0x04)},
      {"a sequence without parameters brightens instead of resetting", "\x1b[0;32m\x1b[mX", attrAt(1, 1, 0x0A)},
      {"J is read like m: ESC[0J resets the colours", "\x1b[0;34m\x1b[0JX", attrAt(1, 1, 0x07)},
      {"blink alone does not blink the current colour", "\x1b[0m\x1b[5mX", attrAt(1, 1, 0x07)},
      {"a reset after a background keeps the background", "\x1b[44;0mX", attrAt(1, 1, 0x17)},
      {"ESC[2J homes the cursor", "\x1b[5;5HA\x1b[2JX", cellIs(1, 1, U'X')},
      {"a move up past row 1 is skipped, not clamped", "\x1b[2;1H\x1b[3AX", cellIs(1, 2, U'X')},
      {"a move right past column 80 is skipped", "\x1b[5;78H\x1b[5CX", cellIs(78, 5, U'X')},
      {"a count of 0 does not move", "\x1b[5;5H\x1b[0CX", cellIs(5, 5, U'X')},
      {"row 0 is outside the screen: ignored", "\x1b[5;5H\x1b[0;3HX", cellIs(5, 5, U'X')},
      {"ESC[?7h runs on to the H of Hello: a move to column 7", "\x1b[?7hHello", cellIs(7, 1, U'e')},
      {"ESC[?25l runs on to the next final character", "\x1b[?25lHi", cellIs(25, 1, U'i')},
      {"ESC and a letter shows the ESC glyph", "A\x1bxB", cellIs(2, 1, Cp437ToUnicode[0x1B])},
      {"a CR abandons a sequence and is not shown", "ABC\x1b[31\rX", cellIs(4, 1, U'X')},
      {"a tab writes spaces up to a column divisible by 8", "AB\tC", cellIs(8, 1, U'C')},
      {"a form feed clears the screen", "AB\x0c" "C", cellIs(1, 1, U'C')},
      {"writing column 80 wraps at once: CR LF then leaves an empty line", std::string(80, 'x') + "\r\nY",
       cellIs(1, 3, U'Y')},
      {"writing the last cell scrolls the screen at once", "\x1b[25;80HX", cellIs(80, 24, U'X')},
      {"ESC[s and ESC[u save and restore the cursor", "\x1b[10;10H\x1b[s\x1b[1;1H\x1b[uX", cellIs(10, 10, U'X')},
      {"control bytes show their CP437 glyphs", "A\x01\x7f", cellIs(2, 1, Cp437ToUnicode[0x01])},
      {"ANSI music plays instead of drawing", "\x1b[Mcde\x0eZ", cellIs(1, 1, U'Z')},
  };
  for (const auto& c : cases) {
    const Screen ours = Ours(c.bytes);
    const Screen theirs = Vterm(c.bytes);
    EXPECT_TRUE(c.ours(ours)) << c.difference << ": our screen";
    EXPECT_NE(Differences(ours, theirs), "") << c.difference << ": libvterm agrees, so this is no difference";
  }
}

}  // namespace
