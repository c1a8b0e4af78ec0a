/*
 * Turns the profile table into the words hingeway-host prints, and holds its usage text.
 * HostListText walks HostProfiles() and gives one line a profile or, when verbose, the block
 * HostDescribeProfile builds. That block is a run of Part calls, which fold the text; the small
 * functions above it turn a profile's enums and numbers into phrases. Nothing here knows a call's
 * values: fields such as {node} stay in braces, while {socket}, fixed by the profile, is replaced
 * in the drop files' descriptions.
 */
#include "hosts/describe.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// Part pads the label to this width after two leading blanks, and would cut a longer one. The
// longest labels now, "descriptors:" and "environment:", have 12 characters.
constexpr int kLabelWidth = 14;
constexpr size_t kWidth = 79;

const char* StreamText(HostStream s) {
  // There is no default case, so a compiler that warns of unhandled enumerators points here when
  // HostStream grows.
  switch (s) {
    case HostStream::Terminal: return "the pseudo-terminal";
    case HostStream::HostOwn: return "the host's own (its console)";
    case HostStream::DevNull: return "/dev/null";
    case HostStream::LogPipe: return "a pipe whose lines the host logs";
  }
  return "";
}

// Asked for a profile whose descriptor is 0 or more. RelayAndSocket names DOOR32.SYS outright
// because that host's other drop files say COM1 and cannot carry the number.
const char* SocketText(HostCaller c) {
  switch (c) {
    case HostCaller::LoopbackPair: return "one end of a loopback TCP pair, named in the drop file";
    case HostCaller::RelayAndSocket: return "the caller's socket, named in DOOR32.SYS";
    default: return "the caller's socket, named in the drop file";
  }
}

const char* CallerText(HostCaller c) {
  switch (c) {
    case HostCaller::CallersTerminal:
      return "the host copies the pseudo-terminal to and from the caller and does telnet itself (his telnet "
             "commands stripped, 0xFF from the door doubled)";
    // {port} stays in braces here: the port belongs to a call (HostCallValues), not to the
    // profile.
    case HostCaller::TcpServer:
      return "the host listens on 127.0.0.1 port {port} and bridges the first connection to the caller, doing "
             "telnet itself; what the door writes to its pseudo-terminal is read and thrown away";
    case HostCaller::RelayAndSocket:
      return "the host relays the pseudo-terminal to and from the caller's socket, 256 bytes at a time, doing "
             "telnet itself, and keeps reading the socket the door also has";
    case HostCaller::Socket:
      return "the door has the caller's own socket and speaks to him directly; the host reads none of it while "
             "the door runs";
    case HostCaller::LoopbackPair:
      return "the host relays the pair's other end to the caller and does telnet itself (his telnet commands "
             "stripped, 0xFF from the door doubled)";
    case HostCaller::Sysop:
      return "nobody calls: the door runs on hingeway-host's own terminal; with --script a pseudo-terminal "
             "stands for it and the script plays the sysop (no telnet)";
  }
  return "";
}

const char* HangupText(HostHangup h) {
  switch (h) {
    case HostHangup::CloseTerminal: return "the host closes the door's pseudo-terminal";
    case HostHangup::CloseRelay: return "the host closes its end of the door's connection (and the pseudo-terminal)";
    case HostHangup::Nothing: return "nothing from the host: the door sees the caller's socket close";
    case HostHangup::SignalSequence: return "SIGHUP to the door, 5 s, SIGTERM, 5 s, SIGKILL";
  }
  return "";
}

// Other fields are left alone, since they need a call's values. With descriptor 4, "comm type 2,
// handle {socket}" becomes "comm type 2, handle 4".
std::string Filled(std::string text, const HostProfile& p) {
  const std::string socket = std::to_string(p.socketDescriptor);
  // The search starts at the beginning again after a replacement; it ends because the number put
  // in holds no brace. 8 is the length of "{socket}".
  for (size_t at; (at = text.find("{socket}")) != std::string::npos;) text.replace(at, 8, socket);
  return text;
}

// "label:        text", the text folded at 79 columns under itself.
void Part(std::string& out, const char* label, const std::string& text) {
  std::string line = std::string("  ") + label;
  // The text starts at column 16, and the part's later lines begin with 16 blanks to keep it in
  // one column.
  line.resize(kLabelWidth + 2, ' ');
  const size_t indent = line.size();
  size_t column = indent;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view word(text.data() + at, end - at);
    // The first word on a line skips this test, so a word too long for the line overruns it
    // instead of leaving an empty line above. The joining blank counts: at column 70 a word of 8
    // ends at 79 and stays, one of 9 would end at 80 and folds.
    if (column > indent && column + 1 + word.size() > kWidth) {
      out += line + "\n";
      line.assign(indent, ' ');
      column = indent;
    } else if (column > indent) {
      line += ' ';
      ++column;
    }
    line += word;
    column += word.size();
    // Steps over the blank. After the last word end is text.size(), so at passes it and the loop
    // stops.
    at = end + 1;
  }
  out += line + "\n";
}

// Standard descriptors with the same stream are named together, then the socket. For
// synchronet-socket: "0, 1: /dev/null; 2: a pipe whose lines the host logs; 7: one end of a
// loopback TCP pair, named in the drop file; no other descriptor".
std::string Descriptors(const HostProfile& p) {
  const HostStream streams[] = {p.in, p.out, p.err};
  std::string text;
  std::vector<bool> done(3, false);
  for (int fd = 0; fd < 3; ++fd) {
    if (done[size_t(fd)]) continue;
    std::string numbers = std::to_string(fd);
    for (int other = fd + 1; other < 3; ++other) {
      if (streams[other] == streams[fd]) {
        numbers += ", " + std::to_string(other);
        done[size_t(other)] = true;
      }
    }
    text += (text.empty() ? "" : "; ") + numbers + ": " + StreamText(streams[fd]);
  }
  if (p.socketDescriptor >= 0) text += "; " + std::to_string(p.socketDescriptor) + ": " + SocketText(p.caller);
  return text + "; no other descriptor";
}

std::string Terminal(const HostProfile& p) {
  char size[64];
  // The note about the caller's size takes 44 of the 63 usable characters, which leaves 19 for the
  // two numbers and the x; snprintf would cut a longer text.
  std::snprintf(size, sizeof size, "%dx%d%s", p.columns, p.rows,
                p.callerSize ? " (the caller's size when his telnet says it)" : "");
  std::string text = size;
  text += p.termios == HostTermios::Cooked19200 ? ", cooked (ICANON ECHO ISIG, ICRNL, OPOST ONLCR), 19200 bps"
                                                : ", as Linux makes a pseudo-terminal";
  text += p.sessionLeader ? "; the door leads its session and the terminal is its controlling terminal"
                          : "; not the door's controlling terminal";
  return text;
}

}  // namespace

// Written by hand, not made from the tables: the drop kinds have to match kDropKindNames and the
// defaults HostOptions, or the help and the program disagree.
std::string HostUsageText() {
  return "Usage: hingeway-host --list [--verbose] [--host PROFILE]\n"
         "       hingeway-host --host PROFILE [--drop KIND] [--node N] [--user \"First Last\"] [--alias NAME]\n"
         "                     [--root DIR] (--listen [HOST:]PORT | --script FILE [--received FILE])\n"
         "                     -- COMMAND [ARG...]\n"
         "Starts a door the way a BBS host does, for a telnet caller or a scripted one.\n"
         "  --list [--verbose]    the host profiles; with --verbose, what each does\n"
         "  --host PROFILE        the host to play (see --list)\n"
         "  --drop KIND           DOOR32, DOORSYS, DORINFO or BBSDEV (the profile's first if not given)\n"
         "  --node N              the node, 1 to 255 (1)\n"
         "  --user \"First Last\"   the caller (Jane Public)\n"
         "  --alias NAME          the name the host knows him by (his first name in lower case)\n"
         "  --root DIR            the host's directory (a scratch one, removed at the end)\n"
         "  --listen [HOST:]PORT  wait for telnet callers (HOST 127.0.0.1 unless given; PORT 0: any free)\n"
         "  --script FILE         a scripted caller: expect TEXT, send TEXT, hangup, timeout SECONDS, # comment\n"
         "  --received FILE       keep what the scripted caller received (kept anyway when a script fails)\n"
         "In COMMAND, {node} {dropdir} {dropfile} {socket} {port} are replaced.\n"
         "Exit: 0 the script held (or the calls ended); 1 a step failed (named); 2 a usage or setup error.\n";
}

std::string HostListText(bool verbose, const HostProfile* only) {
  std::string out;
  for (const HostProfile& p : HostProfiles()) {
    // Compared by address, so only has to point into the table itself, as HostFindProfile's result
    // does; a copy of a profile would match nothing and give an empty list.
    if (only && only != &p) continue;
    if (verbose) {
      out += std::string(out.empty() ? "" : "\n") + HostDescribeProfile(p);
    } else {
      std::string line = p.name;
      // The summaries start at column 21; the longest name, enigma-bbsdev-stdio, has 19
      // characters.
      line.resize(21, ' ');
      out += line + p.summary + "\n";
    }
  }
  return out;
}

std::string HostDescribeProfile(const HostProfile& p) {
  std::string out = std::string(p.name) + ": " + p.summary + "\n";
  Part(out, "host:", p.host);
  Part(out, "node:", std::string("ROOT/") + p.nodeDirectory + "/" +
                         (p.removesDrops ? ", the drop files removed when the door ends" : ""));
  for (const HostDropLayout& d : p.drops) {
    const std::string label = std::string(HostDropKindName(d.kind)) + ":";
    Part(out, label.c_str(),
         std::string(d.name) + " (" + std::to_string(d.lines.size()) + " lines, " +
             (d.lineEnd == HostLineEnd::CrLf ? "CR LF" : "LF only") + "): " + Filled(d.says, p) +
             (p.writesEveryDrop ? "; written whichever the door reads" : ""));
  }
  // The second way adds two arguments after the door's own, the node and the socket's number. NODE
  // stays a word because it changes with the call; the number is the profile's.
  Part(out, "started:", p.start == HostStart::Exec
                            ? "COMMAND ARG... as given, in hingeway-host's current directory"
                            : "as system() does: /bin/sh -c \"COMMAND ARG... NODE " +
                                  std::to_string(p.socketDescriptor) + "\", in hingeway-host's current directory");
  Part(out, "descriptors:", Descriptors(p));
  // HostMakesTerminal looks at the door's input and output. Sysop is asked for apart because the
  // local profile gives the door the host's own streams, so that function says false although the
  // profile has a terminal size to tell.
  if (HostMakesTerminal(p) || p.caller == HostCaller::TcpServer || p.caller == HostCaller::Sysop)
    Part(out, "terminal:", Terminal(p));
  std::string environment = "hingeway-host's own";
  for (const HostVariable& v : p.environment) environment += std::string(", ") + v.name + "=" + v.value;
  // Matches HostEnvironment, which adds this variable when the door is pointed at BBSDEV.DRP and
  // not for the other kinds.
  for (const HostDropLayout& d : p.drops)
    if (d.kind == HostDropKind::Bbsdev) environment += ", BBSDEV_DRP={dropfile} beside BBSDEV.DRP";
  Part(out, "environment:", environment);
  Part(out, "time:", p.minutes > 0 ? "the caller has " + std::to_string(p.minutes) + " minutes"
                                   : "the drop files' own minutes; BBSDEV.DRP gives no logoff time");
  Part(out, "the caller:", CallerText(p.caller));
  Part(out, "hang-up:", HangupText(p.hangup));
  return out;
}
