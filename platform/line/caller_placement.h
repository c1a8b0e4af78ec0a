// Where the door's caller is, and whether the sysop has a side on our
// standard input and output: decided once, here, from what the drop file
// says, what the host handed over, what the sysop set and what standard
// input and output are.
//
// The rules, in order:
//  - Nobody on line, stated: the kit's own local logon (/L, a logon without
//    a drop file), or a host that states the door runs on its local console
//    (BBSDEV.DRP "local"). The terminal the door was started from is the
//    sysop's.
//  - A legacy drop file that says local (DOOR32.SYS comm type 0, COM0:, port
//    or speed 0) cannot tell the sysop's console from a caller's terminal:
//    hosts write it for a caller on a pseudo-terminal. The sysop's side is
//    never inferred from it: standard input and output are the caller's
//    line (when they can be one), unless HINGEWAY_SYSOP=stdio says the
//    terminal is the sysop's (a local game). A HINGEWAY_COM1 naming standard
//    input and output keeps its options; another line named is not taken,
//    nobody being on it by the drop file's word.
//  - The caller's line is what HINGEWAY_COM<n> names when it is set, even
//    when the drop file names an open handle; else the drop file's handle
//    when it is a connection the host really passed; else standard input
//    and output when they could be a caller's (each a terminal, socket or
//    pipe) and nothing else could: another inherited connected socket
//    beside them is a second possible line, and the door stops, naming
//    both and the setting that chooses. Nothing at all: a start-up error.
//    No device is ever opened that nobody named.
//  - A line handed over (a handle, fd:N, standard input and output) says
//    nothing about who sits at our terminal: the sysop's screen and keys are
//    there only when HINGEWAY_SYSOP=stdio says so, or the host states an
//    operator-side display (BBSDEV.DRP line 19). A line the door makes
//    itself (a device, tcp:, listen:) leaves the terminal it was started
//    from the sysop's.
//  - The sysop's side needs a terminal: his keys are read only from a
//    terminal, and text for him alone (the correct numbers, the status line)
//    is drawn only on one. A file or pipe on standard output that is not the
//    caller's gets the caller's text as plain lines (a host's log). One
//    sysop screen per terminal: a door whose terminal another door already
//    draws on (a console every node shares) runs without it.
//  - Whatever of standard input and output is the caller's line is never
//    the sysop's.
#pragma once
#include <string>
#include <vector>

#include "platform/line/descriptors.h"
#include "platform/platform.h"
#include "platform/terminal/terminal.h"

// A connection named for the caller (a DOOR32.SYS handle, fd:N, a device
// path) as it stands in this process.
struct NamedConnection {
  bool usable = false;  // passed by the host, open, and a connection a caller can be on
  bool sameAsStdin = false, sameAsStdout = false;
  bool bothWays = true;  // opened for reading and writing (a pipe's end is not)
  bool socket = false;
  std::string why;  // not usable: what it is instead ("a listening socket", "not open")
};

enum class LineSettingKind : unsigned char { Unset, Stdio, Descriptor, Device, Connect, Listen };

// Everything the decision rests on.
struct PlacementFacts {
  bool sysopAtKeyboard = false;  // /L, a logon without a drop file, the hot-key help
  DropLine line = DropLine::Remote;
  StatedDisplay display = StatedDisplay::Unstated;
  int port = 1;                  // COM n of the caller
  std::string dropFile;          // its name, for messages ("DOOR32.SYS")
  long handle = -1;              // the drop file's descriptor for the caller; -1: none given
  bool handleStated = false;     // the host states it (BBSDEV.DRP), not a number hosts write on a guess
  NamedConnection handleIs;
  std::vector<int> otherSockets;  // inherited connected sockets other than stdio and the handle
  bool hostRelaysTelnet = false;  // Synchronet: its relay does telnet with the caller itself
  bool terminalTaken = false;     // another door draws the sysop's screen on our terminal
  std::string setting;           // HINGEWAY_COM<port>; empty when unset
  LineSettingKind settingKind = LineSettingKind::Unset;
  NamedConnection settingIs;     // for fd:N and a device path
  std::string com1Setting;       // HINGEWAY_COM1, for a drop file that says local
  bool com1IsStdio = false;      // it names standard input and output
  bool sysopSaysStdio = false;   // HINGEWAY_SYSOP=stdio
  StdioKind in = StdioKind::Closed, out = StdioKind::Closed;
};

CallerPlacement DecideCallerPlacement(const PlacementFacts& facts);

// The facts as this process finds them: the descriptors, the environment.
PlacementFacts CallerPlacementFacts(const CallerRequest& request);
// Names the caller's line for its port and gives standard input and output
// to the sysop or to nobody, as decided; a terminal claimed for the sysop's
// screen and not used is let go.
void TakeCallerPlacement(const CallerPlacement& placement);
// The decision in words, one line each, for the sysop checking a node.
std::string SysopScreenText(SysopScreen screen);
