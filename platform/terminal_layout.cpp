/*
 * Computes which console rows and columns a smaller terminal can show, and words a message about
 * the rest. The row shift and column count set by the first function drive both the row mapping
 * and the message.
 */
#include "platform/terminal_layout.h"

#include <algorithm>

#include "platform/console.h"

TerminalLayout TerminalLayoutFor(int consoleRows, int terminalRows, int terminalColumns) {
  TerminalLayout layout;
  if (terminalRows > 0 && terminalRows < consoleRows) layout.rowShift = consoleRows - terminalRows;
  // A terminal wider than the console still draws only the console's own columns, so 132 gives 80.
  if (terminalColumns > 0) layout.columns = std::min(terminalColumns, ConsoleColumns);
  layout.cut = layout.rowShift > 0 || layout.columns < ConsoleColumns;
  return layout;
}

int TerminalRowOf(const TerminalLayout& layout, int consoleRow) {
  // Rows shifted off the top come out at 0 or below and are all reported as 0.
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
    hidden += "columns " + std::to_string(layout.columns + 1) + "-" + std::to_string(ConsoleColumns);
  }
  // Singular only when one row is the whole loss; once columns are hidden too the verb is plural.
  const bool one = layout.rowShift == 1 && layout.columns == ConsoleColumns;
  return "This terminal is " + std::to_string(terminalColumns) + "x" + std::to_string(terminalRows) +
         ", smaller than the door's " + std::to_string(ConsoleColumns) + "x" + std::to_string(consoleRows) +
         " screen: " + hidden + (one ? " is" : " are") + " not shown.";
}
