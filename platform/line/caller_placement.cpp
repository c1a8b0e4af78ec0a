#include "platform/line/caller_placement.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/line/descriptors.h"
#include "platform/line/line.h"
#include "platform/process/process.h"
#include "platform/terminal/terminal.h"

namespace {

bool CouldBeCallers(StdioKind kind) {
  return kind == StdioKind::Terminal || kind == StdioKind::Pipe || kind == StdioKind::Socket;
}

// Standard output of a door with nobody on line: the sysop's, as it is.
// A socket is never a sysop's.
SysopScreen OwnScreen(StdioKind out) {
  switch (out) {
    case StdioKind::Terminal: return SysopScreen::Screen;
    case StdioKind::Pipe:
    case StdioKind::File:
    case StdioKind::Other: return SysopScreen::Teletype;
    default: return SysopScreen::None;
  }
}

LineSettingKind KindOfTarget(const std::string& target) {
  if (target.empty()) return LineSettingKind::Unset;
  if (target == "stdio") return LineSettingKind::Stdio;
  if (target.rfind("fd:", 0) == 0) return LineSettingKind::Descriptor;
  if (target.rfind("tcp:", 0) == 0) return LineSettingKind::Connect;
  if (target.rfind("listen:", 0) == 0) return LineSettingKind::Listen;
  return LineSettingKind::Device;
}

// A descriptor that is one of our standard ones stands for the whole of
// standard input and output when it is one connection with both, or
// cannot carry the caller both ways by itself (the reading end of a pipe).
bool StandsForStdio(const NamedConnection& c) {
  return (c.sameAsStdin && c.sameAsStdout) || ((c.sameAsStdin || c.sameAsStdout) && !c.bothWays);
}

// The setting with its target replaced, its options kept.
std::string WithTarget(const std::string& setting, const std::string& target) {
  const size_t comma = setting.find(',');
  return comma == std::string::npos ? target : target + setting.substr(comma);
}

const char* StdioWords(StdioKind in, StdioKind out) {
  if (in != out) return "standard input and output";
  switch (in) {
    case StdioKind::Terminal: return "standard input and output (a terminal)";
    case StdioKind::Socket: return "standard input and output (a socket)";
    case StdioKind::Pipe: return "standard input and output (pipes)";
    default: return "standard input and output";
  }
}

// The setting that names the caller's line; a drop file that says local
// names no port, and its caller is COM1's.
std::string ComSetting(const PlacementFacts& f) {
  const bool local = f.line == DropLine::LocalMarker || f.line == DropLine::StatedLocal;
  return "HINGEWAY_COM" + std::to_string(local ? 1 : f.port);
}

std::string NoLineError(const PlacementFacts& f) {
  std::string text = "No line to the caller: ";
  if (f.line == DropLine::LocalMarker) text += f.dropFile + " says local, ";
  if (f.handle >= 0) {
    text += f.dropFile + " handle " + std::to_string(f.handle) +
            (f.handleIs.usable ? "" : " is " + f.handleIs.why + " here") + ", ";
  }
  text += ComSetting(f) + " is not set";
  text += ", and standard input and output are not a terminal, socket or pipe";
  for (int fd : f.otherSockets)
    text += "; the socket on descriptor " + std::to_string(fd) + " would be " + ComSetting(f) + "=fd:" +
            std::to_string(fd);
  if (f.line == DropLine::LocalMarker) text += "; HINGEWAY_SYSOP=stdio plays a local game at this terminal";
  return text;
}

// Standard input and output and another socket could each be the caller's:
// the door does not choose.
std::string TwoLinesError(const PlacementFacts& f) {
  std::string text = "Two lines could be the caller's: ";
  text += StdioWords(f.in, f.out);
  text += " (" + ComSetting(f) + "=stdio)";
  for (int fd : f.otherSockets)
    text += " and the socket on descriptor " + std::to_string(fd) + " (" + ComSetting(f) + "=fd:" +
            std::to_string(fd) + ")";
  text += "; " + f.dropFile + " names neither: set " + ComSetting(f) + " to the caller's";
  return text;
}

bool HasOption(const std::string& setting, const std::string& option) {
  size_t comma = setting.find(',');
  while (comma != std::string::npos) {
    const size_t next = setting.find(',', comma + 1);
    if (setting.compare(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1, option) == 0)
      return true;
    comma = next;
  }
  return false;
}

// The terminal the door was started from, played at by the sysop: nobody on line.
CallerPlacement AtTheSysopsTerminal(const PlacementFacts& f, std::string reason) {
  CallerPlacement p;
  p.screen = OwnScreen(f.out);
  // A local player types at the sysop's keyboard, or pipes his answers in.
  p.sysopKeyboard = f.in == StdioKind::Terminal || f.in == StdioKind::Pipe;
  p.reason = std::move(reason);
  return p;
}

// The caller on standard input and output, with the options of a
// HINGEWAY_COM1 that names them.
CallerPlacement CallerOnStdio(const PlacementFacts& f, std::string reason) {
  CallerPlacement p;
  p.callerOnLine = true;
  p.port = 1;
  p.connection = f.com1IsStdio ? WithTarget(f.com1Setting, "stdio") : "stdio";
  p.callerOnStdio = true;
  p.reason = std::move(reason);
  return p;
}

CallerPlacement LocalDropFile(const PlacementFacts& f) {
  const bool stated = f.line == DropLine::StatedLocal;
  if (f.com1IsStdio)
    return CallerOnStdio(f, f.dropFile + " says local, but HINGEWAY_COM1 names standard input and output");
  if (stated) return AtTheSysopsTerminal(f, "nobody on line: " + f.dropFile + " states the local console");
  if (f.sysopSaysStdio)
    return AtTheSysopsTerminal(f, "nobody on line: " + f.dropFile + " says local and HINGEWAY_SYSOP=stdio");
  CallerPlacement p;
  if (!CouldBeCallers(f.in) || !CouldBeCallers(f.out)) {
    p.error = NoLineError(f);
    return p;
  }
  if (!f.otherSockets.empty()) {
    p.error = TwoLinesError(f);
    return p;
  }
  return CallerOnStdio(f, f.dropFile +
                              " says local, which a host also writes for a caller on the door's terminal: "
                              "the caller is on standard input and output (HINGEWAY_SYSOP=stdio for a local game)");
}

}  // namespace

CallerPlacement DecideCallerPlacement(const PlacementFacts& f) {
  if (f.sysopAtKeyboard) return AtTheSysopsTerminal(f, "nobody on line: the sysop plays at his keyboard");
  CallerPlacement p;
  if (f.line == DropLine::LocalMarker || f.line == DropLine::StatedLocal) {
    p = LocalDropFile(f);
    if (!p.callerOnLine) return p;
  } else {
    p.callerOnLine = true;
    p.port = f.port;
  }
  NamedConnection is;
  bool handedOver = true;  // the host's connection, not one the door makes itself
  if (p.callerOnStdio) {
    is = {true, true, true, true};
  } else if (f.settingKind != LineSettingKind::Unset) {
    p.connection = f.setting;
    p.reason = ComSetting(f) + "=" + f.setting;
    switch (f.settingKind) {
      case LineSettingKind::Stdio: is = {true, true, true, true}; break;
      case LineSettingKind::Descriptor: is = f.settingIs; break;
      case LineSettingKind::Device:
        is = f.settingIs;
        handedOver = is.sameAsStdin || is.sameAsStdout;  // our own terminal named by its path
        break;
      default: handedOver = false; break;
    }
  } else if (f.handle >= 0 && f.handleIs.usable) {
    p.connection = "fd:" + std::to_string(f.handle);
    is = f.handleIs;
    p.reason = f.dropFile + " handle " + std::to_string(f.handle);
  } else if (f.handleStated) {
    // The host states the line: standard input and output are no stand-in
    // for a socket that is not there (they may be the host's console).
    p.callerOnLine = false;
    p.error = "No line to the caller: " + f.dropFile + " names descriptor " + std::to_string(f.handle) + ", which is " +
              (f.handle < 0 ? "no descriptor" : f.handleIs.why) + " here, and " + ComSetting(f) + " is not set";
    return p;
  } else if (f.line == DropLine::StatedStdio) {
    p.connection = "stdio";
    is = {true, true, true, true};
    p.reason = f.dropFile + " states standard input and output";
  } else if (CouldBeCallers(f.in) && CouldBeCallers(f.out)) {
    if (!f.otherSockets.empty()) {
      p.callerOnLine = false;
      p.error = TwoLinesError(f);
      return p;
    }
    p.connection = "stdio";
    is = {true, true, true, true};
    p.reason = "standard input and output (no setting" +
               std::string(f.handle >= 0 ? ", the handle is " + f.handleIs.why + " here" : "") + ")";
  } else {
    p.callerOnLine = false;
    p.error = NoLineError(f);
    return p;
  }
  if (f.settingKind == LineSettingKind::Descriptor || (f.settingKind == LineSettingKind::Unset && p.connection != "stdio")) {
    if (StandsForStdio(is)) p.connection = WithTarget(p.connection, "stdio");
  }
  const bool stdio = p.connection == "stdio" || p.connection.rfind("stdio,", 0) == 0;
  // Synchronet's relay speaks telnet with the caller and passes our bytes on
  // as they are: telnet from us would reach him as junk.
  if (f.hostRelaysTelnet && !stdio && is.socket && f.handle >= 0 &&
      p.connection.rfind("fd:" + std::to_string(f.handle), 0) == 0 && !HasOption(p.connection, "raw") &&
      !HasOption(p.connection, "telnet")) {
    p.connection += ",raw";
    p.reason += ", raw: the host relays telnet itself";
  }
  const bool callerOnStdin = stdio || is.sameAsStdin;
  const bool callerOnStdout = stdio || is.sameAsStdout;
  p.callerOnStdio = callerOnStdin || callerOnStdout;

  bool sysopStated = !handedOver || f.sysopSaysStdio;
  if (f.display != StatedDisplay::Unstated) sysopStated = f.display == StatedDisplay::Present;
  if (callerOnStdout)
    p.screen = SysopScreen::None;
  else if (f.out == StdioKind::Terminal)
    p.screen = sysopStated ? SysopScreen::Screen : SysopScreen::None;
  else if (f.out == StdioKind::Pipe || f.out == StdioKind::File)
    p.screen = SysopScreen::CallerCopy;
  if (p.screen == SysopScreen::Screen && f.terminalTaken) {
    p.screen = SysopScreen::None;
    p.note = "another door draws the sysop's screen on this terminal: this one runs without it";
  }
  p.sysopKeyboard = p.screen == SysopScreen::Screen && f.in == StdioKind::Terminal && !callerOnStdin;
  if (f.settingKind == LineSettingKind::Unset && f.handle >= 0 && f.handleIs.usable && !p.callerOnStdio &&
      f.in == StdioKind::Terminal && f.out == StdioKind::Terminal && !sysopStated && f.display == StatedDisplay::Unstated)
    p.note = "standard input and output are a terminal too: a host that relays it to the caller needs " +
             ComSetting(f) + "=stdio";
  return p;
}

namespace {

NamedConnection DescriptorConnection(int fd) {
  NamedConnection c;
  // Only what the host passed: a number that is one of our own descriptors
  // (the signal pipe, a file) was not open when the door started.
  if (!DescriptorInherited(fd)) {
    c.why = "not open";
    return c;
  }
  c.why = DescriptorNotConnectionWhy(fd);
  c.usable = c.why.empty();
  if (!c.usable) return c;
  c.sameAsStdin = DescriptorSameAs(fd, 0);
  c.sameAsStdout = DescriptorSameAs(fd, 1);
  c.socket = DescriptorKind(fd) == StdioKind::Socket;
  const int flags = fcntl(fd, F_GETFL);
  c.bothWays = c.socket || (flags >= 0 && (flags & O_ACCMODE) == O_RDWR);
  return c;
}

NamedConnection PathConnection(const std::string& path) {
  NamedConnection c;
  c.usable = PathIsConnection(path);
  c.sameAsStdin = PathSameAs(path, 0);
  c.sameAsStdout = PathSameAs(path, 1);
  return c;
}

bool NamesStdio(const std::string& setting) {
  const LineSpec spec = LineParseSpec(setting);
  switch (KindOfTarget(spec.target)) {
    case LineSettingKind::Stdio: return true;
    case LineSettingKind::Descriptor: {
      long n = -1;
      if (!LineDescriptorNumber(spec.target, n)) return false;
      const NamedConnection c = DescriptorConnection(int(n));
      return c.usable && (c.sameAsStdin || c.sameAsStdout);
    }
    case LineSettingKind::Device: {
      const NamedConnection c = PathConnection(spec.target);
      return c.sameAsStdin || c.sameAsStdout;
    }
    default: return false;
  }
}

// One sysop screen per terminal: the door that draws it holds a lock on the
// terminal (opened anew, so that doors sharing the host's descriptor do not
// share the lock) for as long as it runs.
int claimedTerminal = -1;

// False when another door holds the terminal on standard output.
bool ClaimSysopTerminal() {
  if (claimedTerminal >= 0) return true;
  const int fd = open("/proc/self/fd/1", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;  // cannot tell: nobody is kept from his screen on a guess
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool taken = errno == EWOULDBLOCK;
    close(fd);
    return !taken;
  }
  claimedTerminal = fd;
  return true;
}

void LetGoOfSysopTerminal() {
  if (claimedTerminal < 0) return;
  close(claimedTerminal);
  claimedTerminal = -1;
}

}  // namespace

PlacementFacts CallerPlacementFacts(const CallerRequest& request) {
  PlacementFacts f;
  f.sysopAtKeyboard = request.sysopAtKeyboard;
  f.line = request.line;
  f.display = request.display;
  f.port = request.port > 0 ? request.port : 1;
  f.dropFile = request.dropFile;
  f.handle = request.handle;
  f.handleStated = request.handleStated;
  if (f.handle >= 0 && f.handle <= 1 << 20) f.handleIs = DescriptorConnection(int(f.handle));
  f.setting = EnvGet("HINGEWAY_COM" + std::to_string(f.port));
  const LineSpec spec = LineParseSpec(f.setting);
  f.settingKind = KindOfTarget(spec.target);
  long n = -1;
  if (f.settingKind == LineSettingKind::Descriptor && LineDescriptorNumber(spec.target, n))
    f.settingIs = DescriptorConnection(int(n));
  if (f.settingKind == LineSettingKind::Device) f.settingIs = PathConnection(spec.target);
  f.com1Setting = EnvGet("HINGEWAY_COM1");
  f.com1IsStdio = NamesStdio(f.com1Setting);
  f.sysopSaysStdio = EnvGet("HINGEWAY_SYSOP") == "stdio";
  f.in = DescriptorKind(0);
  f.out = DescriptorKind(1);
  for (int fd : InheritedSocketsBesideStdio(8))
    if (fd != f.handle) f.otherSockets.push_back(fd);
  f.hostRelaysTelnet = !EnvGet("SBBSNODE").empty() && !EnvGet("SBBSNNUM").empty();
  f.terminalTaken = f.out == StdioKind::Terminal && !ClaimSysopTerminal();
  return f;
}

void TakeCallerPlacement(const CallerPlacement& placement) {
  if (placement.screen != SysopScreen::Screen) LetGoOfSysopTerminal();
  if (placement.callerOnLine) LineSetConnection(placement.port, placement.connection);
  TerminalTakeSide(placement.screen, placement.sysopKeyboard);
}

std::string SysopScreenText(SysopScreen screen) {
  switch (screen) {
    case SysopScreen::Screen: return "the sysop's screen and keys on this terminal";
    case SysopScreen::Teletype: return "the sysop's text as plain lines on standard output";
    case SysopScreen::CallerCopy: return "the caller's text as plain lines on standard output (no sysop side)";
    case SysopScreen::None: break;
  }
  return "no sysop side: nothing but error lines on standard output";
}
