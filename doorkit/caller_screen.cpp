#include "doorkit/caller_screen.h"

#include <algorithm>

#include "doorkit/callers_terminal.h"

CallerScreenState CallerScreen;

namespace {

using Reading = CallerScreenState::Reading;

CallerScreenState& S() { return CallerScreen; }

// Erased cells take the pen's background only, as terminals erase.
CallerCell Blank() {
  CallerCell c;
  c.pen.back = S().pen.back;
  return c;
}

void EraseCells(int row, int from, int to) {
  for (int x = from; x <= to; ++x) S().cells[row - 1][x - 1] = Blank();
}

void ScrollUp() {
  for (int y = 1; y < CallerRows; ++y)
    std::copy(std::begin(S().cells[y]), std::end(S().cells[y]), std::begin(S().cells[y - 1]));
  EraseCells(CallerRows, 1, CallerColumns);
  if (DoorCallerRowsStated() != CallerRows) S().placed = false;
}

void LineFeed() {
  if (S().y < CallerRows)
    ++S().y;
  else
    ScrollUp();
}

void MoveTo(int x, int y) {
  S().x = std::clamp(x, 1, CallerColumns);
  S().y = std::clamp(y, 1, CallerRows);
  S().wrapPending = false;
}

void Print(uint8_t c) {
  CallerScreenState& s = S();
  if (s.wrapPending) {
    s.x = 1;
    LineFeed();
    s.wrapPending = false;
  }
  s.cells[s.y - 1][s.x - 1] = {c, s.pen};
  if (s.x == CallerColumns)
    s.wrapPending = true;
  else
    ++s.x;
}

void ClearScreenAndHome() {
  for (int y = 1; y <= CallerRows; ++y) EraseCells(y, 1, CallerColumns);
  MoveTo(1, 1);
  S().placed = true;
}

// C0 controls, in text and inside a control sequence alike.
void Control(uint8_t c) {
  CallerScreenState& s = S();
  switch (c) {
    case 0x08:  // BS
      s.x = std::max(1, s.x - 1);
      s.wrapPending = false;
      return;
    case 0x09:  // HT: the next stop of eight
      s.x = std::min(CallerColumns, (s.x - 1) / 8 * 8 + 9);
      return;
    case 0x0A:  // LF
    case 0x0B:  // VT
      LineFeed();
      return;
    case 0x0C:  // FF: an ANSI-BBS terminal clears and homes
      ClearScreenAndHome();
      return;
    case 0x0D:  // CR
      s.x = 1;
      s.wrapPending = false;
      return;
    default:  // NUL, BEL and the rest show nothing
      return;
  }
}

int Param(int i, int otherwise) {
  const CallerScreenState& s = S();
  return i < s.paramCount && s.params[i] > 0 ? s.params[i] : otherwise;
}

// 0 counts as the default for the moves, as terminals take it.
int Count() { return Param(0, 1); }

void SelectGraphicRendition() {
  CallerScreenState& s = S();
  const int count = std::max(s.paramCount, 1);  // "ESC[m" is a reset
  for (int i = 0; i < count; ++i) {
    const int n = i < s.paramCount ? s.params[i] : 0;
    CallerPen& p = s.pen;
    if (n == 0) p = CallerPen{};
    else if (n == 1) p.bold = true;
    else if (n == 4) p.underline = true;
    else if (n == 5) p.blink = true;
    else if (n == 7) p.reverse = true;
    else if (n == 22) p.bold = false;
    else if (n == 24) p.underline = false;
    else if (n == 25) p.blink = false;
    else if (n == 27) p.reverse = false;
    else if ((n >= 30 && n <= 37) || n == 39 || (n >= 90 && n <= 97)) p.fore = uint8_t(n);
    else if ((n >= 40 && n <= 47) || n == 49 || (n >= 100 && n <= 107)) p.back = uint8_t(n);
    else if ((n == 38 || n == 48) && i + 1 < s.paramCount)
      i += s.params[i + 1] == 5 ? 2 : s.params[i + 1] == 2 ? 4 : 1;  // an extended colour's own numbers
    // Anything else changes nothing we keep (nor does an extended colour).
  }
}

void Execute(uint8_t final) {
  CallerScreenState& s = S();
  switch (final) {
    case 'A':  // CUU
      MoveTo(s.x, s.y - Count());
      return;
    case 'B':  // CUD
      MoveTo(s.x, s.y + Count());
      return;
    case 'C':  // CUF
      MoveTo(s.x + Count(), s.y);
      return;
    case 'D':  // CUB
      MoveTo(s.x - Count(), s.y);
      return;
    case 'H':  // CUP
    case 'f':  // HVP
      MoveTo(Param(1, 1), Param(0, 1));
      return;
    case 'J':  // ED; 2 homes the cursor too on an ANSI-BBS terminal
      switch (s.paramCount > 0 ? s.params[0] : 0) {
        case 0:
          EraseCells(s.y, s.x, CallerColumns);
          for (int y = s.y + 1; y <= CallerRows; ++y) EraseCells(y, 1, CallerColumns);
          break;
        case 1:
          for (int y = 1; y < s.y; ++y) EraseCells(y, 1, CallerColumns);
          EraseCells(s.y, 1, s.x);
          break;
        case 2:
          ClearScreenAndHome();
          break;
        default:
          break;
      }
      s.wrapPending = false;
      return;
    case 'K':  // EL
      switch (s.paramCount > 0 ? s.params[0] : 0) {
        case 0: EraseCells(s.y, s.x, CallerColumns); break;
        case 1: EraseCells(s.y, 1, s.x); break;
        case 2: EraseCells(s.y, 1, CallerColumns); break;
        default: break;
      }
      s.wrapPending = false;
      return;
    case 'm':  // SGR
      SelectGraphicRendition();
      return;
    case 's':  // SCO save cursor
      s.savedX = s.x;
      s.savedY = s.y;
      return;
    case 'u':  // SCO restore cursor
      MoveTo(s.savedX, s.savedY);
      return;
    default:  // not one a door's screen changes
      return;
  }
}

void StartSequence() {
  CallerScreenState& s = S();
  s.paramCount = 0;
  s.privateSequence = false;
  std::fill(std::begin(s.params), std::end(s.params), 0);
}

void ReadControlByte(uint8_t c) {
  CallerScreenState& s = S();
  if (c >= '0' && c <= '9') {
    if (s.paramCount == 0) s.paramCount = 1;
    if (s.paramCount <= CallerParamMax) {
      int& p = s.params[s.paramCount - 1];
      p = std::min(p * 10 + (c - '0'), CallerParamValueMax);
    }
  } else if (c == ';') {
    if (s.paramCount == 0) s.paramCount = 1;
    if (s.paramCount <= CallerParamMax) ++s.paramCount;  // past the last kept one: dropped
  } else if (c >= 0x3A && c <= 0x3F) {  // ':', '<', '=', '>', '?'
    s.privateSequence = true;
  } else if (c >= 0x20 && c <= 0x2F) {  // intermediate bytes
    s.privateSequence = true;
  } else if (c >= 0x40 && c <= 0x7E) {  // the final byte
    s.paramCount = std::min(s.paramCount, CallerParamMax);
    if (!s.privateSequence) Execute(c);
    s.reading = Reading::Text;
  } else if (c < 0x20) {
    Control(c);  // executed in passing, as a VT100 does
  } else {
    s.reading = Reading::Text;  // a byte no sequence holds: the sequence is dropped
  }
}

}  // namespace

void CallerScreenReset() { CallerScreen = CallerScreenState{}; }

void CallerScreenFeed(std::string_view bytes) {
  CallerScreenState& s = S();
  for (const char ch : bytes) {
    const uint8_t c = uint8_t(ch);
    if (c == 0x1B) {  // ESC starts a sequence anywhere, cancelling one begun
      s.reading = Reading::Escape;
      continue;
    }
    switch (s.reading) {
      case Reading::Text:
        if (c < 0x20)
          Control(c);
        else if (c != 0x7F)
          Print(c);
        break;
      case Reading::Escape:
        if (c == '[') {
          StartSequence();
          s.reading = Reading::Control;
          break;
        }
        s.reading = Reading::Text;
        if (c == '7') {  // DECSC
          s.savedX = s.x;
          s.savedY = s.y;
          s.savedPen = s.pen;
        } else if (c == '8') {  // DECRC
          MoveTo(s.savedX, s.savedY);
          s.pen = s.savedPen;
        } else if (c >= 0x20 && c <= 0x2F) {
          s.reading = Reading::Ignored;  // ESC ( B and the like: one more byte
        } else if (c < 0x20) {
          Control(c);
        }
        break;
      case Reading::Control:
        ReadControlByte(c);
        break;
      case Reading::Ignored:
        s.reading = Reading::Text;
        break;
    }
  }
}

std::string CallerPenSequence(const CallerPen& pen) {
  std::string out = "\x1b[0";
  if (pen.bold) out += ";1";
  if (pen.underline) out += ";4";
  if (pen.blink) out += ";5";
  if (pen.reverse) out += ";7";
  // Appended piece by piece: GCC 12 at -O3 misreads "literal" + string&& as overlapping copies.
  for (const uint8_t code : {pen.fore, pen.back}) {
    if (code == 39 || code == 49) continue;
    out += ';';
    out += std::to_string(code);
  }
  out += 'm';
  return out;
}

namespace {
std::string Goto(int x, int y) {
  std::string out = "\x1b[";
  out += std::to_string(y);
  out += ';';
  out += std::to_string(x);
  out += 'H';
  return out;
}

// To column x of row y: by its position, or (relative) on the row the
// terminal's cursor is on, wherever that row stands.
std::string CursorTo(int x, int y, bool relative) {
  if (!relative) return Goto(x, y);
  std::string out = "\r";
  if (x > 1) {
    out += "\x1b[";
    out += std::to_string(x - 1);
    out += 'C';
  }
  return out;
}

std::string CursorBack(const CallerPen& termPen, bool relative) {
  const CallerScreenState& s = S();
  std::string out;
  CallerPen now = termPen;
  if (s.wrapPending) {
    // The cursor waits beyond the last column: the character there is
    // written again, which leaves it waiting the same way.
    const CallerCell& last = s.cells[s.y - 1][CallerColumns - 1];
    out += CursorTo(CallerColumns, s.y, relative);
    if (last.pen != now) {
      out += CallerPenSequence(last.pen);
      now = last.pen;
    }
    out += char(last.ch);
  } else {
    out += CursorTo(s.x, s.y, relative);
  }
  if (now != s.pen) out += CallerPenSequence(s.pen);
  return out;
}
}  // namespace

std::string CallerCursorBack(const CallerPen& termPen) { return CursorBack(termPen, false); }

std::string CallerCursorBackOnItsRow(const CallerPen& termPen) { return CursorBack(termPen, true); }

std::string CallerRowRedraw(int row, int lastColumn, const CallerPen& termPen) {
  const CallerScreenState& s = S();
  row = std::clamp(row, 1, CallerRows);
  lastColumn = std::clamp(lastColumn, 1, CallerColumns);
  std::string out = Goto(1, row);
  CallerPen now = termPen;
  for (int x = 1; x <= lastColumn; ++x) {
    const CallerCell& cell = s.cells[row - 1][x - 1];
    if (cell.pen != now) {
      out += CallerPenSequence(cell.pen);
      now = cell.pen;
    }
    out += char(cell.ch);
  }
  return out + CallerCursorBack(now);
}
