/*
 * Scans the program's arguments, each recognised by the letter after its slash. One scan only
 * works out the start mode and needs nothing from Session; the other writes the node number and
 * drop path there, then calls the first for its result. The test for a local start rests on that
 * same scan, plus the two spellings of the help request.
 */
#include "doorkit/command_line.h"

#include <string>

#include "doorkit/console_utils.h"
#include "doorkit/control_file.h"
#include "doorkit/session.h"
#include "platform/process/process.h"

CommandLineMode CommandLineStartMode() {
  CommandLineMode mode = CommandLineMode::None;
  for (int i = 1; i <= ParamCount(); ++i) {
    const std::string parameter = UpcaseText(ParamStr(i));
    // Only the letter after the slash counts: /LOCAL is the same as /L.
    if (parameter.size() < 2 || parameter[0] != '/') continue;
    if (parameter[1] == 'L') mode = CommandLineMode::Local;
    if (parameter[1] == 'M') mode = CommandLineMode::Maintenance;
    if (parameter[1] == 'S') mode = CommandLineMode::Standard;
  }
  return mode;
}

namespace {

// The field holds 255 characters and must still end in the backslash.
std::string DropPathField(std::string path) {
  if (path.empty() || path.back() != '\\') path += '\\';
  // A path of 300 characters keeps its first 254 and gets the backslash as number 255.
  if (path.size() > 255) path = path.substr(0, 254) + '\\';
  return path;
}

}  // namespace

CommandLineMode ApplyCommandLine() {
  Session.DropPath.clear();
  Session.DropPathAsGiven.clear();
  for (int i = 1; i <= ParamCount(); ++i) {
    const std::string parameter = UpcaseText(ParamStr(i));
    if (parameter.size() < 2 || parameter[0] != '/') continue;
    const std::string argument = parameter.substr(2);
    switch (parameter[1]) {
      // The cast keeps the low 8 bits: /N257 gives node 1.
      case 'N': Session.NodeNumber = uint8_t(ParseNumber(argument)); break;
      case 'P':
        Session.DropPath = DropPathField(argument);
        // Cut from the raw argument, because parameter has already lost its letter case.
        Session.DropPathAsGiven = DropPathField(ParamStr(i).substr(2));
        break;
      default: break;
    }
  }
  return CommandLineStartMode();
}

bool CommandLineStartsLocal() {
  const CommandLineMode mode = CommandLineStartMode();
  const std::string first = ParamStr(1);
  return mode == CommandLineMode::Local || mode == CommandLineMode::Maintenance || first == "?" || first == "/?";
}
