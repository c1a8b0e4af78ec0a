/*
 * Works out where the caller's line and the sysop's screen are, from the host's settings, the drop
 * file and the kinds of standard input and output. CallerPlacementFacts gathers everything that
 * depends on the process or its environment into PlacementFacts; DecideCallerPlacement then
 * chooses from those facts alone, without touching a descriptor. TakeCallerPlacement hands the
 * result to the line and the terminal. The reason, the error and SysopScreenText put the choice
 * into words.
 */
#include "platform/caller_placement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/descriptors.h"
#include "platform/line.h"
#include "platform/process.h"
#include "platform/terminal.h"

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

// Expects the target without its options: "stdio,x" would fall through to Device, as does every
// text with no known form.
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
  // Only the first comma counts, so "fd:5,a,b" with target "stdio" gives "stdio,a,b".
  const size_t comma = setting.find(',');
  return comma == std::string::npos ? target : target + setting.substr(comma);
}

std::string NoLineError(const PlacementFacts& f) {
  std::string text = "No line to the caller: ";
  if (f.handle >= 0) {
    text += f.dropFile + " handle " + std::to_string(f.handle) +
            (f.handleIs.usable ? "" : " is not an open connection here") + ", ";
  }
  text += "HINGEWAY_COM" + std::to_string(f.port) + " is not set";
  text += ", and standard input and output are not a terminal, socket or pipe";
  return text;
}

}  // namespace

// The order of the branches is the precedence: nobody on line, a local drop file overruled by
// HINGEWAY_COM1, the port's own setting, the drop file's handle, then standard input and output.
// If none applies, callerOnLine is false and error is filled in.
CallerPlacement DecideCallerPlacement(const PlacementFacts& f) {
  CallerPlacement p;
  // A sysop at the keyboard beats everything; a drop file that says local gives way when
  // HINGEWAY_COM1 names standard input or output.
  if (f.sysopAtKeyboard || (f.dropSaysLocal && !f.com1IsStdio)) {
    p.screen = OwnScreen(f.out);
    // A local player types at the sysop's keyboard, or pipes his answers in.
    p.sysopKeyboard = f.in == StdioKind::Terminal || f.in == StdioKind::Pipe;
    p.reason = f.sysopAtKeyboard ? "nobody on line: the sysop plays at his keyboard"
                                 : "nobody on line: " + f.dropFile + " says local";
    return p;
  }
  p.callerOnLine = true;
  p.port = f.port;
  NamedConnection is;
  bool handedOver = true;  // the host's connection, not one the door makes itself
  if (f.dropSaysLocal) {
    // The setting that overruled the drop file is HINGEWAY_COM1, so the port is 1 whatever f.port
    // says.
    p.port = 1;
    p.connection = WithTarget(f.com1Setting, "stdio");  // its options kept
    is = {true, true, true, true};
    p.reason = f.dropFile + " says local, but HINGEWAY_COM1 names standard input and output";
  } else if (f.settingKind != LineSettingKind::Unset) {
    p.connection = f.setting;
    p.reason = "HINGEWAY_COM" + std::to_string(f.port) + "=" + f.setting;
    switch (f.settingKind) {
      case LineSettingKind::Stdio: is = {true, true, true, true}; break;
      case LineSettingKind::Descriptor: is = f.settingIs; break;
      case LineSettingKind::Device:
        is = f.settingIs;
        // A device counts as handed over only when it is already our standard input or output; any
        // other path the door opens itself, which below lets a terminal on standard output be the
        // sysop's.
        handedOver = is.sameAsStdin || is.sameAsStdout;  // our own terminal named by its path
        break;
      default: handedOver = false; break;
    }
  } else if (f.handle >= 0 && f.handleIs.usable) {
    p.connection = "fd:" + std::to_string(f.handle);
    is = f.handleIs;
    p.reason = f.dropFile + " handle " + std::to_string(f.handle);
  } else if (CouldBeCallers(f.in) && CouldBeCallers(f.out)) {
    p.connection = "stdio";
    is = {true, true, true, true};
    p.reason = "standard input and output (no setting" + std::string(f.handle >= 0 ? ", the handle is not open here" : "") + ")";
  } else {
    p.callerOnLine = false;
    p.error = NoLineError(f);
    return p;
  }
  // Only a numbered descriptor, from the setting or the drop file's handle, may turn into stdio.
  // With one socket as both descriptors 0 and 1, "fd:0,x" becomes "stdio,x"; if standard output is
  // something else, the socket stays "fd:0,x".
  if (f.settingKind == LineSettingKind::Descriptor || (f.settingKind == LineSettingKind::Unset && p.connection != "stdio")) {
    if (StandsForStdio(is)) p.connection = WithTarget(p.connection, "stdio");
  }
  // The comma in the prefix keeps a longer name that merely begins with "stdio" from matching.
  const bool stdio = p.connection == "stdio" || p.connection.rfind("stdio,", 0) == 0;
  const bool callerOnStdin = stdio || is.sameAsStdin;
  const bool callerOnStdout = stdio || is.sameAsStdout;
  p.callerOnStdio = callerOnStdin || callerOnStdout;

  // A terminal on standard output becomes the sysop's screen only if the door makes the connection
  // itself or HINGEWAY_SYSOP is "stdio".
  const bool sysopStated = !handedOver || f.sysopSaysStdio;
  if (callerOnStdout)
    p.screen = SysopScreen::None;
  else if (f.out == StdioKind::Terminal)
    p.screen = sysopStated ? SysopScreen::Screen : SysopScreen::None;
  else if (f.out == StdioKind::Pipe || f.out == StdioKind::File)
    p.screen = SysopScreen::CallerCopy;
  // Keys are read for the sysop only beside his screen, and never from an input that carries the
  // caller.
  p.sysopKeyboard = p.screen == SysopScreen::Screen && f.in == StdioKind::Terminal && !callerOnStdin;
  return p;
}

namespace {

NamedConnection DescriptorConnection(int fd) {
  NamedConnection c;
  c.usable = DescriptorIsConnection(fd);
  if (!c.usable) return c;
  c.sameAsStdin = DescriptorSameAs(fd, 0);
  c.sameAsStdout = DescriptorSameAs(fd, 1);
  const int flags = fcntl(fd, F_GETFL);
  // The access mode is a field of its own, not a single bit, so it is masked out and compared
  // whole. A socket counts as two-way without it.
  c.bothWays = DescriptorKind(fd) == StdioKind::Socket || (flags >= 0 && (flags & O_ACCMODE) == O_RDWR);
  return c;
}

// bothWays is left as it starts, since the stdio replacement that reads it is not applied to
// device paths.
NamedConnection PathConnection(const std::string& path) {
  NamedConnection c;
  c.usable = PathIsConnection(path);
  c.sameAsStdin = PathSameAs(path, 0);
  c.sameAsStdout = PathSameAs(path, 1);
  return c;
}

// Matching either standard descriptor is enough here, unlike StandsForStdio, which also weighs
// whether the connection carries both ways.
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

}  // namespace

PlacementFacts CallerPlacementFacts(const CallerRequest& request) {
  PlacementFacts f;
  f.sysopAtKeyboard = request.sysopAtKeyboard;
  f.dropSaysLocal = request.dropSaysLocal;
  f.port = request.port > 0 ? request.port : 1;
  f.dropFile = request.dropFile;
  f.handle = request.handle;
  // The upper bound, 1048576, keeps the cast to int exact; a handle outside the range leaves
  // handleIs as it starts.
  if (f.handle >= 0 && f.handle <= 1 << 20) f.handleIs = DescriptorConnection(int(f.handle));
  f.setting = EnvGet("HINGEWAY_COM" + std::to_string(f.port));
  const LineSpec spec = LineParseSpec(f.setting);
  f.settingKind = KindOfTarget(spec.target);
  long n = -1;
  if (f.settingKind == LineSettingKind::Descriptor && LineDescriptorNumber(spec.target, n))
    f.settingIs = DescriptorConnection(int(n));
  if (f.settingKind == LineSettingKind::Device) f.settingIs = PathConnection(spec.target);
  // Read whatever the port is, because a drop file that says local is overruled by port 1's
  // setting alone.
  f.com1Setting = EnvGet("HINGEWAY_COM1");
  f.com1IsStdio = NamesStdio(f.com1Setting);
  f.sysopSaysStdio = EnvGet("HINGEWAY_SYSOP") == "stdio";
  f.in = DescriptorKind(0);
  f.out = DescriptorKind(1);
  return f;
}

// The placement's error is not looked at: without a caller on line no connection is set, yet the
// terminal side is still taken.
void TakeCallerPlacement(const CallerPlacement& placement) {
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
