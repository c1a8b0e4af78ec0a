/*
 * Fits a fixed console onto a terminal that may be smaller, by working out how far rows shift up
 * and how many columns stay visible. The layout is computed first; the row lookup and the note to
 * the sysop both read that one result, so they agree on what is hidden.
 */
#include "platform/terminal/terminal_layout.h"

#include <algorithm>

#include "platform/terminal/console.h"

TerminalLayout TerminalLayoutFor(int consoleRows, int terminalRows, int terminalColumns) {
  TerminalLayout layout;
  // A 25-row console on 24 rows gives a shift of 1; an equal or taller terminal leaves it at 0.
  if (terminalRows > 0 && terminalRows < consoleRows) layout.rowShift = consoleRows - terminalRows;
  if (terminalColumns > 0) layout.columns = std::min(terminalColumns, ConsoleColumns);
  layout.cut = layout.rowShift > 0 || layout.columns < ConsoleColumns;
  return layout;
}

int TerminalRowOf(const TerminalLayout& layout, int consoleRow) {
  // With a shift of 1, console row 1 becomes 0 (hidden) and row 25 becomes 24.
  const int row = consoleRow - layout.rowShift;
  return row >= 1 ? row : 0;
}

std::string TerminalLayoutNote(const TerminalLayout& layout, int consoleRows, int terminalRows,
                               int terminalColumns) {
  if (!layout.cut) return {};
  std::string hidden;
  if (layout.rowShift == 1) hidden = "the top row";
  if (layout.rowShift > 1) hidden = "the top " + std::to_string(layout.rowShift) + " rows";
  if (layout.columns < ConsoleColumns) {
    if (!hidden.empty()) hidden += " and ";
    // With 79 columns shown this names the last column alone; with 60 it gives the range 61-80.
    hidden += layout.columns + 1 == ConsoleColumns ? "column " + std::to_string(ConsoleColumns)
                                                   : "columns " + std::to_string(layout.columns + 1) + "-" +
                                                         std::to_string(ConsoleColumns);
  }
  // True when a single row or a single column is hidden, but not both, so the verb agrees.
  const bool one = layout.rowShift <= 1 && layout.columns >= ConsoleColumns - 1 &&
                   (layout.rowShift == 0 || layout.columns == ConsoleColumns);
  const std::string door = std::to_string(ConsoleColumns) + "x" + std::to_string(consoleRows);
  const std::string terminal = std::to_string(terminalColumns) + "x" + std::to_string(terminalRows);
  // The note stands on the terminal's top row: the first wording that fits
  // the columns shown, so none of it is cut.
  const std::string wordings[] = {
      "The door's screen is " + door + ", this terminal " + terminal + ": " + hidden +
          (one ? " is" : " are") + " not shown.",
      "Door " + door + ", terminal " + terminal + ": " + hidden + " not shown.",
      "Not shown: " + hidden,
  };
  // Wordings run from longest to shortest; the last is returned even if it does not fit.
  for (const std::string& wording : wordings)
    if (wording.size() <= size_t(layout.columns)) return wording;
  return wordings[2];
}
