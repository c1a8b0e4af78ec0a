// Where the console's cells land on a sysop's terminal of another size. The
// console stays 80 columns by 25 (or 43/50) rows; a smaller terminal shows
// its bottom rows, so the status line stays on the terminal's last row and
// the local-only row above it stays above it, while the top rows give way.
// A narrower terminal shows the columns from the left that fit.
#pragma once
#include <string>

struct TerminalLayout {
  int rowShift = 0;     // console row r is drawn on terminal row r - rowShift
  int columns = 80;     // console columns drawn, from column 1
  bool cut = false;     // part of the console is not shown
};

// The layout for a terminal of that size; a size of 0 (unknown) draws the
// console as it is.
TerminalLayout TerminalLayoutFor(int consoleRows, int terminalRows, int terminalColumns);
// The terminal row of a console row; 0 when that row is not shown.
int TerminalRowOf(const TerminalLayout& layout, int consoleRow);
// What the sysop is told once when part of the console is not shown.
std::string TerminalLayoutNote(const TerminalLayout& layout, int consoleRows, int terminalRows,
                               int terminalColumns);
