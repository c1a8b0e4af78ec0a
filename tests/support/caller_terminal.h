// The caller's terminal, seen from the bytes he was sent: an established
// emulator (libvterm) reads them as an ANSI-BBS terminal would, so a test
// can compare what the caller saw at two moments without trusting the
// door's own idea of his screen. Form feed and ESC[2J clear and home, as
// they do on a BBS caller's terminal; CP437 is shown as CP437.
#pragma once
#include <string>
#include <vector>

struct CallerLook {
  char32_t ch = U' ';
  int fore = -1, back = -1;  // palette index; -1: the terminal's own
  bool bold = false, underline = false, blink = false, reverse = false;
  bool operator==(const CallerLook&) const = default;
};

struct CallerView {
  std::vector<std::vector<CallerLook>> cells;  // [row][column], 0-based
  int cursorX = 1, cursorY = 1;                // 1-based
  // Text of a 1-based row, CP437 shown as Unicode (UTF-8), blanks kept.
  std::string rowText(int row) const;
};

CallerView CallerTerminalView(const std::string& received, int rows = 24, int columns = 80);
// The differing cells (and the cursor), described; empty when the two look the same.
std::string CallerViewDifferences(const CallerView& a, const CallerView& b, bool withCursor = true);
