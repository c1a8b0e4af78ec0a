// Where the door's caller is, and whether the sysop has a side on our
// standard input and output: decided once, here, from what the drop file
// says, what the host handed over, what the sysop set and what standard
// input and output are.
//
// The rules, in order:
//  - Nobody on line (/L, a logon without a drop file, a drop file that says
//    local): the terminal the door was started from is the sysop's. A drop
//    file that says local while HINGEWAY_COM1 names standard input and
//    output is a caller there all the same (hosts that run every door on a
//    pseudo-terminal and write "local").
//  - The caller's line is what HINGEWAY_COM<n> names when it is set, even
//    when DOOR32.SYS names an open handle; else the DOOR32.SYS handle when
//    it is a connection this process really has; else standard input and
//    output when they could be a caller's (each a terminal, socket or pipe).
//    Nothing there: a start-up error. No device is ever opened that nobody
//    named.
//  - A line handed over (a handle, fd:N, standard input and output) says
//    nothing about who sits at our terminal: the sysop's screen and keys are
//    there only when HINGEWAY_SYSOP=stdio says so. A line the door makes
//    itself (a device, tcp:, listen:) leaves the terminal it was started
//    from the sysop's.
//  - The sysop's side needs a terminal: his keys are read only from a
//    terminal, and text for him alone (the correct numbers, the status line)
//    is drawn only on one. A file or pipe on standard output that is not the
//    caller's gets the caller's text as plain lines (a host's log).
//  - Whatever of standard input and output is the caller's line is never
//    the sysop's.
#pragma once
#include <string>

#include "platform/descriptors.h"
#include "platform/terminal.h"

// A connection named for the caller (a DOOR32.SYS handle, fd:N, a device
// path) as it stands in this process.
struct NamedConnection {
  bool usable = false;  // open, and a connection a caller can be on
  bool sameAsStdin = false, sameAsStdout = false;
  bool bothWays = true;  // opened for reading and writing (a pipe's end is not)
};

enum class LineSettingKind : unsigned char { Unset, Stdio, Descriptor, Device, Connect, Listen };

// Everything the decision rests on.
struct PlacementFacts {
  bool sysopAtKeyboard = false;  // /L, a logon without a drop file, the hot-key help
  bool dropSaysLocal = false;    // the drop file says nobody is on line
  int port = 1;                  // COM n of the caller
  std::string dropFile;          // its name, for messages ("DOOR32.SYS")
  long handle = -1;              // DOOR32.SYS's comm handle; -1: none given
  NamedConnection handleIs;
  std::string setting;           // HINGEWAY_COM<port>; empty when unset
  LineSettingKind settingKind = LineSettingKind::Unset;
  NamedConnection settingIs;     // for fd:N and a device path
  std::string com1Setting;       // HINGEWAY_COM1, for a drop file that says local
  bool com1IsStdio = false;      // it names standard input and output
  bool sysopSaysStdio = false;   // HINGEWAY_SYSOP=stdio
  StdioKind in = StdioKind::Closed, out = StdioKind::Closed;
};

struct CallerPlacement {
  bool callerOnLine = false;
  int port = 0;
  std::string connection;  // the line in HINGEWAY_COM's form: stdio, fd:5, a device, tcp:…, listen:…
  bool callerOnStdio = false;  // the line is (in part) our standard input or output
  SysopScreen screen = SysopScreen::None;
  bool sysopKeyboard = false;
  std::string reason;  // in words, how the line was chosen
  std::string error;   // not empty: no line for the caller, a start-up error
};

CallerPlacement DecideCallerPlacement(const PlacementFacts& facts);

// What the door asks: the drop file read (or the logon), and its handle.
struct CallerRequest {
  bool sysopAtKeyboard = false;
  bool dropSaysLocal = false;
  int port = 1;
  std::string dropFile;
  long handle = -1;
};

// The facts as this process finds them: the descriptors, the environment.
PlacementFacts CallerPlacementFacts(const CallerRequest& request);
// Names the caller's line for its port and gives standard input and output
// to the sysop or to nobody, as decided.
void TakeCallerPlacement(const CallerPlacement& placement);
// The decision in words, one line each, for the sysop checking a node.
std::string SysopScreenText(SysopScreen screen);
