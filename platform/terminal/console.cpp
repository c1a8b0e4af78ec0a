/*
 * Keeps a text screen in memory as pairs of character and attribute bytes, with a cursor, a colour
 * and a window that all the functions share through Console. The cursor is stored in screen
 * coordinates, while ConsoleGotoXY and the Where functions count from the window's corner. Output
 * goes through ConsoleWriteChar, which wraps and scrolls inside the window; line input echoes its
 * keys by the same path.
 */
#include "platform/terminal/console.h"

#include <cstring>

#include "platform/platform.h"
#include "platform/terminal/keyboard.h"

TextConsole Console;
void (*ConsoleTeletype)(uint8_t c) = nullptr;
ConsoleText ConsoleWriting = ConsoleText::SysopOnly;

namespace {

// Coordinates start at 1 and are not checked, so callers must stay on the screen. With 80 columns,
// x 3 and y 2 give offset (80 + 2) * 2 = 164.
uint8_t* Cell(int x, int y) { return &Console.videoMemory[((y - 1) * ConsoleColumns + (x - 1)) * 2]; }

void FillRow(int y, int fromX, int toX) {
  for (int x = fromX; x <= toX; ++x) {
    uint8_t* c = Cell(x, y);
    c[0] = ' ';
    c[1] = Console.textAttr;
  }
}

void ScrollWindowUp() {
  const int width = Console.windowRight - Console.windowLeft + 1;
  // Going from the top down, each row is copied before it is overwritten. A window of one row
  // skips the loop and is only blanked.
  for (int y = Console.windowTop; y < Console.windowBottom; ++y)
    std::memmove(Cell(Console.windowLeft, y), Cell(Console.windowLeft, y + 1), size_t(width) * 2);
  FillRow(Console.windowBottom, Console.windowLeft, Console.windowRight);
}

void LineFeed() {
  if (Console.cursorY < Console.windowBottom)
    ++Console.cursorY;
  else
    ScrollWindowUp();
}

}  // namespace

void ConsoleReset() {
  Console.rows = 25;
  Console.mode = ModeColour80;
  Console.textAttr = 7;
  Console.cursorStart = 14;
  Console.cursorEnd = 15;
  Console.adapterMono = false;
  Console.windowLeft = 1;
  Console.windowTop = 1;
  Console.windowRight = ConsoleColumns;
  Console.windowBottom = Console.rows;
  // Clears the rows below the visible 25 too, so a later change to more rows finds no old text.
  for (int i = 0; i < ConsoleMaxRows * ConsoleColumns; ++i) {
    Console.videoMemory[i * 2] = ' ';
    Console.videoMemory[i * 2 + 1] = 7;
  }
  Console.cursorX = 1;
  Console.cursorY = 1;
}

uint8_t& ConsoleCharAt(int x, int y) { return Cell(x, y)[0]; }
uint8_t& ConsoleAttrAt(int x, int y) { return Cell(x, y)[1]; }

std::string ConsoleRowText(int y) {
  std::string row;
  for (int x = 1; x <= ConsoleColumns; ++x) row += char(Cell(x, y)[0]);
  return row;
}

void ConsoleWriteChar(uint8_t c) {
  // The hook gets the raw byte before it is interpreted, control characters included.
  if (ConsoleTeletype) ConsoleTeletype(c);
  switch (c) {
    case 7:  // BEL
      if (Platform.bell) Platform.bell();
      return;
    case 8:  // BS: left without erasing
      if (Console.cursorX > Console.windowLeft) --Console.cursorX;
      return;
    case 10:  // LF
      LineFeed();
      return;
    case 13:  // CR
      Console.cursorX = Console.windowLeft;
      return;
    default:
      break;
  }
  uint8_t* cell = Cell(Console.cursorX, Console.cursorY);
  cell[0] = c;
  cell[1] = Console.textAttr;
  // The wrap happens at once, not at the next character: filling the window's bottom right cell
  // scrolls it, and a line of exactly the window's width followed by ConsoleWriteLn leaves an
  // empty line.
  if (++Console.cursorX > Console.windowRight) {
    Console.cursorX = Console.windowLeft;
    LineFeed();
  }
}

void ConsoleWrite(std::string_view text) {
  for (char c : text) ConsoleWriteChar(uint8_t(c));
}

void ConsoleWriteLn(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWriteChar(13);
  ConsoleWriteChar(10);
}

void ConsoleClrScr() {
  for (int y = Console.windowTop; y <= Console.windowBottom; ++y)
    FillRow(y, Console.windowLeft, Console.windowRight);
  Console.cursorX = Console.windowLeft;
  Console.cursorY = Console.windowTop;
}

void ConsoleClrEol() { FillRow(Console.cursorY, Console.cursorX, Console.windowRight); }

void ConsoleGotoXY(int x, int y) {
  const int ax = Console.windowLeft + x - 1;
  const int ay = Console.windowTop + y - 1;
  // A position outside the window is ignored and the cursor stays where it was.
  if (x < 1 || y < 1 || ax > Console.windowRight || ay > Console.windowBottom) return;
  Console.cursorX = ax;
  Console.cursorY = ay;
}

int ConsoleWhereX() { return Console.cursorX - Console.windowLeft + 1; }
int ConsoleWhereY() { return Console.cursorY - Console.windowTop + 1; }

void ConsoleTextColor(int colour) {
  int c = colour & 0xFF;
  // Colours above 15 set the blink bit: 17 becomes 0x81, blinking colour 1. A colour up to 15
  // clears it, as the mask below keeps only the background.
  if (c > 15) c = (c & 15) | 0x80;
  Console.textAttr = uint8_t((Console.textAttr & 0x70) | c);
}

void ConsoleTextBackground(int colour) {
  // Blink and foreground stay; only three bits of the colour count, so 12 acts as 4 and turns
  // attribute 0x07 into 0x47.
  Console.textAttr = uint8_t((Console.textAttr & 0x8F) | ((colour & 7) << 4));
}

void ConsoleWindow(int left, int top, int right, int bottom) {
  // A window that does not fit leaves the old one and the cursor untouched.
  if (left < 1 || top < 1 || right > ConsoleColumns || bottom > Console.rows || left > right ||
      top > bottom)
    return;
  Console.windowLeft = left;
  Console.windowTop = top;
  Console.windowRight = right;
  Console.windowBottom = bottom;
  Console.cursorX = left;
  Console.cursorY = top;
}

void ConsoleTextMode(int mode) {
  Console.mode = mode;
  // A VGA answers the 8x8 font with 50 rows.
  Console.rows = (mode & ModeFont8x8) ? 50 : 25;
  Console.textAttr = 7;
  Console.windowLeft = 1;
  Console.windowTop = 1;
  Console.windowRight = ConsoleColumns;
  Console.windowBottom = Console.rows;
  // FillRow uses the current attribute, so textAttr has to be reset before this.
  for (int y = 1; y <= ConsoleMaxRows; ++y) FillRow(y, 1, ConsoleColumns);
  Console.cursorX = 1;
  Console.cursorY = 1;
  // The BIOS sets the cursor to the underline of the new character height.
  const int height = Console.rows == 25 ? 16 : 8;
  Console.cursorStart = uint8_t(height - 2);
  Console.cursorEnd = uint8_t(height - 1);
}

int ConsoleLastMode() { return Console.mode; }

namespace {
// With ctrlCBreaks clear, Ctrl-C is a control key like any other that is no
// text here: ignored.
LineInputEnd ReadLine(std::string& line, bool ctrlCBreaks) {
  line.clear();
  LineInputEnd end = LineInputEnd::Enter;
  for (;;) {
    const uint8_t k = KeyboardReadKey();
    if (k == 0) {
      // A zero is either the end of input or the first half of an extended key, so the end must be
      // ruled out before a second byte is read.
      if (KeyboardEnded()) {
        end = LineInputEnd::InputEnded;
        break;
      }
      KeyboardReadKey();  // the scan code of an extended key: not text
      continue;
    }
    if (k == 3) {
      if (!ctrlCBreaks) continue;
      ConsoleWrite("^C");
      end = LineInputEnd::Interrupted;
      break;
    }
    if (k == 13) break;
    if (k == 8) {
      if (!line.empty()) {
        line.pop_back();
        // Backspace only moves the cursor, so a space has to blank the cell before moving back
        // again.
        ConsoleWrite("\b \b");
      }
      continue;
    }
    if (k == 27 || k == 10) continue;
    // Keys past 255 characters are neither stored nor echoed, so the screen keeps matching the
    // line; Backspace makes room again.
    if (line.size() < 255) {
      line += char(k);
      ConsoleWriteChar(k);
    }
  }
  ConsoleWriteChar(13);
  ConsoleWriteChar(10);
  return end;
}
}  // namespace

LineInputEnd ConsoleReadLineEnd(std::string& line) { return ReadLine(line, true); }

// Input that ends after "Y" without Enter still counts as an answer, and so does a bare Enter.
// Ctrl-C, or an end with nothing typed, returns false.
bool ConsoleReadAnswer(std::string& line) {
  const LineInputEnd end = ReadLine(line, true);
  return end == LineInputEnd::Enter || (end == LineInputEnd::InputEnded && !line.empty());
}

// An empty result can mean a bare Enter or the end of input; callers that must tell them apart
// need ConsoleReadLineEnd.
std::string ConsoleReadLine() {
  std::string line;
  ReadLine(line, false);
  return line;
}
