// The ANSI interpreter of the local screen. It understands the small fixed
// set of sequences ANSI-BBS screens use, the way the door's DOS original did:
// two digits per parameter, "m" and "J" alike, and an unknown sequence runs
// on until one of the final characters arrives.
#include "ansi/ansi.h"

#include "platform/terminal/console.h"

AnsiDriverState AnsiDriver;

namespace {

// The limits of an 80x25 screen, whatever the console's size or window: a
// move that would cross them is skipped, not shortened.
constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The parameter at 0-based index i of the sequence: one digit, or two when
// the next character is a digit too (a third starts a new parameter).
// Returns the index after it; value is -1 when there is no digit at i.
size_t ReadParameter(std::string_view seq, size_t i, int& value) {
  value = -1;
  if (i >= seq.size() || !IsDigit(seq[i])) return i;
  value = seq[i] - '0';
  ++i;
  if (i < seq.size() && IsDigit(seq[i])) {
    value = value * 10 + (seq[i] - '0');
    ++i;
  }
  return i;
}

// The count of a cursor move: the first parameter, 1 when there is none.
int MoveCount(std::string_view seq) {
  int n;
  ReadParameter(seq, 1, n);
  return n < 0 ? 1 : n;
}

void SetForeground(int colour) { ConsoleTextColor(colour); }
void SetBackground(int colour) { ConsoleTextBackground(colour); }

void ExecuteAttributes(std::string_view seq) {
  AnsiDriverState& a = AnsiDriver;
  const size_t end = seq.size() - 1;  // the final character
  size_t i = 1;
  while (i < end) {
    if (!IsDigit(seq[i])) {
      ++i;
      continue;
    }
    int n = seq[i] - '0';
    if (i + 1 < end && IsDigit(seq[i + 1])) {
      n = n * 10 + (seq[i + 1] - '0');
      ++i;
    }
    ++i;
    AnsiApplyAttribute(n);
  }

  // Closing rules. foregroundSet also counts what a reset chose, so a reset
  // with bold and blink keeps its blinking bright colour.
  bool foregroundSet = a.foregroundGiven;
  if (a.resetSeen) {
    if (!a.foregroundGiven && !a.backgroundGiven) {
      SetForeground(7);
      SetBackground(0);
      a.currentForeground = 7;
      foregroundSet = true;
    }
    if (a.backgroundGiven && !a.foregroundGiven) {
      SetForeground(7);
      a.currentForeground = 7;
      foregroundSet = true;
    }
    if (a.bold && !a.foregroundGiven) SetForeground(BrightColourMap[a.currentForeground]);
    if (a.blink && !a.foregroundGiven) SetForeground(DimColourMap[a.currentForeground] + 128);
    if (a.blink && a.bold && !a.foregroundGiven) SetForeground(BrightColourMap[a.currentForeground] + 128);
    if (a.foregroundGiven && !a.backgroundGiven) SetBackground(0);
  }
  // A sequence with no parameter, or only bold, brightens the current colour.
  if (!a.attributeTouched) SetForeground(BrightColourMap[a.currentForeground]);
  if (a.bold && !foregroundSet) SetForeground(BrightColourMap[a.currentForeground]);
  a.resetSeen = a.attributeTouched = a.foregroundGiven = a.backgroundGiven = false;
}

void MoveCursor(int column, int row) { ConsoleGotoXY(column, row); }

void ExecuteGoto(std::string_view seq) {
  int row;
  size_t i = ReadParameter(seq, 1, row);
  if (row < 0) row = 1;
  // Exactly one character after the row's digits is skipped, whatever it is.
  ++i;
  int column = -1;
  const size_t last = seq.size() - 1;
  if (i < last) ReadParameter(seq.substr(0, last), i, column);
  if (column < 0) column = 1;
  MoveCursor(column, row);
}

}  // namespace

void AnsiApplyAttribute(int n) {
  AnsiDriverState& a = AnsiDriver;
  switch (n) {
    case 0:  // reset
      a.attributeTouched = true;
      a.bold = a.blink = false;
      a.resetSeen = true;
      return;
    case 1:  // bold, which alone does not count as touching the attribute
      a.bold = true;
      return;
    case 2:  // ESC[2J, and ESC[2m alike
      ConsoleClrScr();
      a.attributeTouched = true;
      return;
    case 5:
      a.blink = true;
      a.attributeTouched = true;
      return;
    default:
      break;
  }
  if (n >= 30 && n <= 37) {
    a.attributeTouched = true;
    a.foregroundGiven = true;
    a.currentForeground = n - 30;
    const int colour = a.bold ? BrightColourMap[a.currentForeground] : DimColourMap[a.currentForeground];
    SetForeground(colour + (a.blink ? 128 : 0));
  } else if (n >= 40 && n <= 47) {
    a.attributeTouched = true;
    a.backgroundGiven = true;
    SetBackground(DimColourMap[n - 40]);
  }
}

void AnsiExecute(std::string_view seq) {
  if (seq.empty()) return;
  AnsiDriverState& a = AnsiDriver;
  switch (uint8_t(seq.back())) {
    case 'K':  // EL
    case 'k':
      ConsoleClrEol();
      return;
    case 's':  // save cursor
      a.savedColumn = ConsoleWhereX();
      a.savedRow = ConsoleWhereY();
      a.positionSaved = true;
      return;
    case 'u':  // restore cursor; before any save it stays where it is
      if (a.positionSaved) MoveCursor(a.savedColumn, a.savedRow);
      return;
    case 'm':  // SGR, and ED read the same way
    case 'J':
      ExecuteAttributes(seq);
      return;
    case 0x0E:  // music: "[", one discarded character, the notes, 0Eh
      AnsiPlayMusic(seq.size() >= 3 ? seq.substr(2, seq.size() - 3) : std::string_view());
      return;
    case 'C': {  // CUF
      const int n = MoveCount(seq);
      if (ConsoleWhereX() + n <= ScreenColumns) MoveCursor(ConsoleWhereX() + n, ConsoleWhereY());
      return;
    }
    case 'D': {  // CUB
      const int n = MoveCount(seq);
      if (ConsoleWhereX() - n >= 1) MoveCursor(ConsoleWhereX() - n, ConsoleWhereY());
      return;
    }
    case 'A': {  // CUU
      const int n = MoveCount(seq);
      if (ConsoleWhereY() - n >= 1) MoveCursor(ConsoleWhereX(), ConsoleWhereY() - n);
      return;
    }
    case 'B': {  // CUD
      const int n = MoveCount(seq);
      if (ConsoleWhereY() + n <= ScreenRows) MoveCursor(ConsoleWhereX(), ConsoleWhereY() + n);
      return;
    }
    case 'H':  // CUP
    case 'f':  // HVP
      ExecuteGoto(seq);
      return;
    default:  // only a sequence cut at 255 characters ends here
      ConsoleWrite(seq);
      ConsoleWriteLn();
      return;
  }
}

void AnsiWrite(std::string_view text) {
  AnsiDriverState& a = AnsiDriver;
  for (const char ch : text) {
    const uint8_t c = uint8_t(ch);
    switch (c) {
      case 0x0C:  // form feed, even inside a sequence
        ConsoleClrScr();
        continue;
      case 0x09:  // tab: stops fall at columns 8, 16, 24 ...
        // At most eight spaces, so a window narrower than 8 cannot trap us.
        for (int k = 0; k < 8; ++k) {
          ConsoleWriteChar(' ');
          if (ConsoleWhereX() % 8 == 0) break;
        }
        continue;
      case 0x1B:
        a.sequenceLength = 0;
        a.collecting = true;
        a.escapeSeen = true;
        continue;
      default:
        break;
    }
    if (!a.collecting) {
      ConsoleWriteChar(c);
      continue;
    }
    if (a.escapeSeen && c != '[') {
      // Not a control sequence: the ESC shows as its glyph and c is dropped.
      a.bold = a.blink = false;
      a.collecting = false;
      a.escapeSeen = false;
      a.sequenceLength = 0;
      ConsoleWriteChar(0x1B);
      continue;
    }
    a.escapeSeen = false;
    if (a.sequenceLength < AnsiSequenceMax) a.sequence[a.sequenceLength++] = char(c);
    if (c == 13) {
      a.collecting = false;  // abandoned, and the CR is not shown
    } else if (AnsiIsTerminator(c)) {
      a.collecting = false;
      const std::string_view seq(a.sequence, a.sequenceLength);
      a.sequenceLength = 0;
      AnsiExecute(seq);
    }
  }
}

void AnsiReset() { AnsiDriver = AnsiDriverState{}; }

void AnsiInit() {
  ConsoleWriteLn(" ANSI-BBS driver routines installed.");
  ConsoleWriteLn(" Local ANSI screen and ANSI music for the Hingeway door kit.");
  ConsoleWriteLn(" Colours, cursor moves and clears as the caller's terminal shows them.");
  AnsiMusicDefaults();
  AnsiDriver.collecting = false;
  AnsiDriver.escapeSeen = false;
  AnsiDriver.sequenceLength = 0;
  AnsiDriver.bold = false;
  AnsiDriver.blink = false;
}
