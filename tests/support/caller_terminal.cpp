/*
 * Replays the bytes a caller received through libvterm and copies the resulting cells and cursor
 * into a CallerView. AsBbsTerminal first turns them into the UTF-8 and escape sequences that the
 * emulator is set to read. Two such views can then be compared cell by cell, with the differences
 * returned as text for a failure message.
 */
#include "tests/support/caller_terminal.h"

#include <vterm.h>

#include <sstream>

#include "platform/terminal/terminal.h"

std::string CallerView::rowText(int row) const {
  std::string text;
  for (const CallerLook& c : cells[size_t(row - 1)]) text += UnicodeToUtf8(c.ch);
  return text;
}

namespace {
std::string AsBbsTerminal(const std::string& received) {
  std::string out;
  for (size_t i = 0; i < received.size(); ++i) {
    const uint8_t c = uint8_t(received[i]);
    if (c == 0x0C) {
      out += "\x1b[2J\x1b[H";
    } else if (received.compare(i, 4, "\x1b[2J") == 0) {
      out += "\x1b[2J\x1b[H";
      // The loop adds the fourth step past the four-byte sequence.
      i += 3;
    } else if (c >= 0x80) {
      out += Cp437ToUtf8(c);
    } else {
      out += char(c);
    }
  }
  return out;
}
}  // namespace

CallerView CallerTerminalView(const std::string& received, int rows, int columns) {
  VTerm* vt = vterm_new(rows, columns);
  vterm_set_utf8(vt, 1);
  VTermScreen* vs = vterm_obtain_screen(vt);
  vterm_screen_reset(vs, 1);
  const std::string bytes = AsBbsTerminal(received);
  vterm_input_write(vt, bytes.data(), bytes.size());
  CallerView view;
  view.cells.assign(size_t(rows), std::vector<CallerLook>(size_t(columns)));
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x) {
      VTermScreenCell cell;
      vterm_screen_get_cell(vs, VTermPos{y, x}, &cell);
      CallerLook& look = view.cells[size_t(y)][size_t(x)];
      look.ch = cell.chars[0] == 0 ? U' ' : char32_t(cell.chars[0]);
      // 999 lies outside the palette and stands for a direct RGB colour; two different RGB colours
      // therefore compare as equal.
      look.fore = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? -1 : VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : 999;
      look.back = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? -1 : VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : 999;
      look.bold = cell.attrs.bold;
      look.underline = cell.attrs.underline != 0;
      look.blink = cell.attrs.blink;
      look.reverse = cell.attrs.reverse;
    }
  VTermPos cursor;
  vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
  // libvterm counts from 0, the view from 1.
  view.cursorX = cursor.col + 1;
  view.cursorY = cursor.row + 1;
  vterm_free(vt);
  return view;
}

std::string CallerViewDifferences(const CallerView& a, const CallerView& b, bool withCursor) {
  std::ostringstream out;
  int total = 0;
  // Only cells that both views have are compared, so give both the same size.
  for (size_t y = 0; y < a.cells.size() && y < b.cells.size(); ++y)
    for (size_t x = 0; x < a.cells[y].size() && x < b.cells[y].size(); ++x) {
      const CallerLook& p = a.cells[y][x];
      const CallerLook& q = b.cells[y][x];
      // A blank shows only its background (what an erase left in the
      // invisible foreground differs between terminals).
      const bool blank = p.ch == U' ' && q.ch == U' ' && !p.reverse && !q.reverse && !p.underline && !q.underline;
      // Two plain blanks need only the same background; other cells must match in every field.
      if (blank ? p.back == q.back : p == q) continue;
      // With 20 differing cells, eight are described and the closing line gives the total of 20.
      if (++total <= 8)
        out << "(" << x + 1 << "," << y + 1 << ") U+" << std::hex << uint32_t(p.ch) << std::dec << " " << p.fore
            << "/" << p.back << (p.bold ? " bold" : "") << (p.reverse ? " reverse" : "") << " vs U+" << std::hex
            << uint32_t(q.ch) << std::dec << " " << q.fore << "/" << q.back << (q.bold ? " bold" : "")
            << (q.reverse ? " reverse" : "") << "\n";
    }
  if (total > 8) out << "... " << total << " cells differ\n";
  if (withCursor && (a.cursorX != b.cursorX || a.cursorY != b.cursorY))
    out << "cursor (" << a.cursorX << "," << a.cursorY << ") vs (" << b.cursorX << "," << b.cursorY << ")\n";
  return out.str();
}
