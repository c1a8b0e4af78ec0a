// Until the command-line switches land: no switch is read.
#include "doorkit/command_line.h"

#include "doorkit/session.h"

CommandLineMode ApplyCommandLine() {
  Session.DropPath.clear();
  return CommandLineMode::None;
}
