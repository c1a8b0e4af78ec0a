// What the caller's terminal shows: the bytes the door has sent him, read
// the way an ANSI-BBS terminal reads them, kept as 80x24 cells with the
// cursor and the pen. The idle warning borrows his bottom row and draws it
// back from here: the local screen cannot serve, since it also holds text
// for the sysop alone (the correct numbers stand on that very row).
//
// Fed only while the inactivity watch is on (supervision.cpp); nothing here
// ever sends a byte by itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int CallerColumns = 80;
constexpr int CallerRows = 24;

// A cell's look, as the SGR codes that give it.
struct CallerPen {
  uint8_t fore = 39;  // 30-37, 90-97; 39: the terminal's own
  uint8_t back = 49;  // 40-47, 100-107; 49: the terminal's own
  bool bold = false, underline = false, blink = false, reverse = false;
  bool operator==(const CallerPen&) const = default;
};

struct CallerCell {
  uint8_t ch = ' ';  // CP437
  CallerPen pen;
};

// The bounds of a control sequence we keep: more parameters, or larger
// values, than any screen needs are dropped or clamped, not stored.
constexpr int CallerParamMax = 16;
constexpr int CallerParamValueMax = 9999;

struct CallerScreenState {
  CallerCell cells[CallerRows][CallerColumns];
  int x = 1, y = 1;          // 1-based
  bool wrapPending = false;  // a character stood in the last column: the next one starts a new line
  // Whether each row of the copy stands on the same row of his terminal:
  // so after a clear, until the copy scrolls on a terminal that may be
  // taller (his terminal then scrolls later, or never: one stated to have
  // 24 rows scrolls with it); before the first clear nothing is known of
  // where his cursor stood.
  bool placed = false;
  CallerPen pen;
  int savedX = 1, savedY = 1;  // ESC 7 / CSI s
  CallerPen savedPen;          // ESC 7
  // The sequence being read.
  enum class Reading : uint8_t { Text, Escape, Control, Ignored } reading = Reading::Text;
  int params[CallerParamMax] = {};
  int paramCount = 0;  // parameters begun
  bool privateSequence = false;  // a '?', '>', '=' or '<', or an intermediate byte: not ours to act on
};

extern CallerScreenState CallerScreen;

void CallerScreenReset();
// Everything the caller is sent, in order.
void CallerScreenFeed(std::string_view bytes);

// The SGR sequence that gives a pen, from a reset ("\x1b[0;1;33m").
std::string CallerPenSequence(const CallerPen& pen);
// The bytes that put the caller's cursor and pen back where the model has
// them, after something drawn elsewhere; termPen is the pen his terminal has
// now (no colour sequence when it is already right).
std::string CallerCursorBack(const CallerPen& termPen);
// The same by moves along the row the terminal's cursor is on (a carriage
// return and a move right), for a screen whose rows the copy cannot place.
std::string CallerCursorBackOnItsRow(const CallerPen& termPen);
// The bytes that draw columns 1 to lastColumn of a row as the model holds
// it, then put the cursor and pen back; termPen as above.
std::string CallerRowRedraw(int row, int lastColumn, const CallerPen& termPen);
