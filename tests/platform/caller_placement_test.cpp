// Where the caller is and what of standard input and output is the sysop's,
// row by row: the drop file, the handle, the settings and what standard
// input and output are.
#include "platform/caller_placement.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

constexpr NamedConnection NotOpen{};
constexpr NamedConnection OtherSocket{true, false, false, true};
constexpr NamedConnection SameAsStdio{true, true, true, true};  // one connection with both
constexpr NamedConnection StdinSocket{true, true, false, true};  // standard input's socket, output elsewhere
constexpr NamedConnection StdinPipe{true, true, false, false};   // the reading end of standard input's pipe

struct Want {
  bool onLine;
  std::string connection;
  SysopScreen screen;
  bool keyboard;
  std::string error = {};  // a part of the start-up error, when there is one
  int port = 1;
};

struct Row {
  const char* name;
  std::function<void(PlacementFacts&)> set;
  Want want;
};

void Setting(PlacementFacts& f, const char* setting, LineSettingKind kind, NamedConnection is = {}) {
  f.setting = setting;
  f.settingKind = kind;
  f.settingIs = is;
  if (f.port == 1) f.com1Setting = setting;
  f.com1IsStdio = f.port == 1 && (kind == LineSettingKind::Stdio || is.sameAsStdin || is.sameAsStdout);
}

void Io(PlacementFacts& f, StdioKind in, StdioKind out) {
  f.in = in;
  f.out = out;
}

using K = StdioKind;
using S = SysopScreen;
using L = LineSettingKind;

TEST(CallerPlacement, EveryRow) {
  const Row rows[] = {
      // Nobody on line: the terminal the door was started from is the sysop's.
      {"/L at a terminal", [](auto& f) { f.sysopAtKeyboard = true; }, {false, "", S::Screen, true}},
      {"/L with answers piped and output to a log",
       [](auto& f) { f.sysopAtKeyboard = true, Io(f, K::Pipe, K::File); }, {false, "", S::Teletype, true}},
      {"/L on a socket is no sysop's", [](auto& f) { f.sysopAtKeyboard = true, Io(f, K::Socket, K::Socket); },
       {false, "", S::None, false}},
      {"comm type 0 at a terminal", [](auto& f) { f.dropSaysLocal = true; }, {false, "", S::Screen, true}},
      {"comm type 0 ignores a handle and a connection named",
       [](auto& f) { f.dropSaysLocal = true, f.handle = 4, f.handleIs = OtherSocket, Setting(f, "tcp:h:1", L::Connect); },
       {false, "", S::Screen, true}},
      {"comm type 0 with HINGEWAY_COM1=stdio is a caller there",
       [](auto& f) { f.dropSaysLocal = true, Setting(f, "stdio", L::Stdio); }, {true, "stdio", S::None, false}},
      {"comm type 0 with HINGEWAY_COM1=stdio,utf8 keeps the option",
       [](auto& f) { f.dropSaysLocal = true, Setting(f, "stdio,utf8", L::Stdio); },
       {true, "stdio,utf8", S::None, false}},
      {"a DORINFO at speed 0 naming COM2, HINGEWAY_COM1=stdio",
       [](auto& f) {
         Setting(f, "stdio", L::Stdio);
         f.dropSaysLocal = true, f.port = 2, f.dropFile = "DORINFO1.DEF";
         f.setting.clear(), f.settingKind = L::Unset;
       },
       {true, "stdio", S::None, false}},

      // No setting: a handle the door has, else standard input and output.
      {"handle -1, a caller's pseudo-terminal", [](auto&) {}, {true, "stdio", S::None, false}},
      {"a handle not open", [](auto& f) { f.handle = 7, f.handleIs = NotOpen; }, {true, "stdio", S::None, false}},
      {"a drop file naming COM2", [](auto& f) { f.port = 2, f.dropFile = "DOOR.SYS"; },
       {true, "stdio", S::None, false, {}, 2}},
      {"a socket on standard input and output", [](auto& f) { Io(f, K::Socket, K::Socket); },
       {true, "stdio", S::None, false}},
      {"pipes on standard input and output", [](auto& f) { Io(f, K::Pipe, K::Pipe); },
       {true, "stdio", S::None, false}},
      {"the socket handed over, a terminal relayed to the caller",
       [](auto& f) { f.handle = 4, f.handleIs = OtherSocket; }, {true, "fd:4", S::None, false}},
      {"the socket handed over, the sysop says the terminal is his",
       [](auto& f) { f.handle = 4, f.handleIs = OtherSocket, f.sysopSaysStdio = true; },
       {true, "fd:4", S::Screen, true}},
      {"the socket handed over, pipes beside it",
       [](auto& f) { f.handle = 4, f.handleIs = OtherSocket, Io(f, K::Pipe, K::Pipe); },
       {true, "fd:4", S::CallerCopy, false}},
      {"the socket handed over, his terminal but a log for output",
       [](auto& f) { f.handle = 4, f.handleIs = OtherSocket, f.sysopSaysStdio = true, Io(f, K::Terminal, K::File); },
       {true, "fd:4", S::CallerCopy, false}},
      {"the socket handed over, a pipe in and his terminal out",
       [](auto& f) { f.handle = 4, f.handleIs = OtherSocket, f.sysopSaysStdio = true, Io(f, K::Pipe, K::Terminal); },
       {true, "fd:4", S::Screen, false}},
      {"handle 0, one connection with standard input and output",
       [](auto& f) { f.handle = 0, f.handleIs = SameAsStdio, Io(f, K::Socket, K::Socket); },
       {true, "stdio", S::None, false}},
      {"handle 0, a socket while output goes to a log",
       [](auto& f) { f.handle = 0, f.handleIs = StdinSocket, Io(f, K::Socket, K::File); },
       {true, "fd:0", S::CallerCopy, false}},
      {"handle 0, the reading end of a pipe",
       [](auto& f) { f.handle = 0, f.handleIs = StdinPipe, Io(f, K::Pipe, K::Pipe); },
       {true, "stdio", S::None, false}},
      {"handle 0 even when the sysop says the terminal is his",
       [](auto& f) { f.handle = 0, f.handleIs = SameAsStdio, f.sysopSaysStdio = true; },
       {true, "stdio", S::None, false}},

      // The sysop's setting wins.
      {"HINGEWAY_COM1=stdio over an open handle",
       [](auto& f) { f.handle = 4, f.handleIs = OtherSocket, Setting(f, "stdio", L::Stdio); },
       {true, "stdio", S::None, false}},
      {"HINGEWAY_COM1=tcp over an open handle",
       [](auto& f) { f.handle = 4, f.handleIs = OtherSocket, Setting(f, "tcp:127.0.0.1:2301", L::Connect); },
       {true, "tcp:127.0.0.1:2301", S::Screen, true}},
      {"listen, with output to a log",
       [](auto& f) { Setting(f, "listen:2323", L::Listen), Io(f, K::Terminal, K::File); },
       {true, "listen:2323", S::CallerCopy, false}},
      {"a serial device", [](auto& f) { Setting(f, "/dev/ttyS0", L::Device, OtherSocket); },
       {true, "/dev/ttyS0", S::Screen, true}},
      {"a device that is our own terminal",
       [](auto& f) { Setting(f, "/dev/pts/3", L::Device, SameAsStdio); }, {true, "/dev/pts/3", S::None, false}},
      {"fd: a copy of standard input and output, options kept",
       [](auto& f) { Setting(f, "fd:9,raw", L::Descriptor, SameAsStdio), Io(f, K::Socket, K::Socket); },
       {true, "stdio,raw", S::None, false}},
      {"fd: another connection, the sysop's terminal not said",
       [](auto& f) { Setting(f, "fd:5", L::Descriptor, OtherSocket); }, {true, "fd:5", S::None, false}},
      {"fd: a descriptor not open still wins (its open fails and says why)",
       [](auto& f) { Setting(f, "fd:99", L::Descriptor, NotOpen); }, {true, "fd:99", S::None, false}},

      // Nowhere a caller could be.
      {"nothing there", [](auto& f) { Io(f, K::Other, K::File); },
       {false, "", S::None, false, "No line to the caller: HINGEWAY_COM1 is not set, and standard input"}},
      {"nothing there, the handle named",
       [](auto& f) { f.handle = 7, f.handleIs = NotOpen, Io(f, K::Other, K::File); },
       {false, "", S::None, false, "DOOR32.SYS handle 7 is not an open connection here, HINGEWAY_COM1 is not set"}},
      {"standard input closed", [](auto& f) { Io(f, K::Closed, K::Terminal); },
       {false, "", S::None, false, "No line to the caller"}},
      {"a socket for output only", [](auto& f) { Io(f, K::Other, K::Socket); },
       {false, "", S::None, false, "No line to the caller"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PlacementFacts f;
    f.dropFile = "DOOR32.SYS";
    f.in = f.out = StdioKind::Terminal;
    row.set(f);
    const CallerPlacement p = DecideCallerPlacement(f);
    EXPECT_EQ(p.callerOnLine, row.want.onLine);
    EXPECT_EQ(p.connection, row.want.connection);
    EXPECT_EQ(p.screen, row.want.screen);
    EXPECT_EQ(p.sysopKeyboard, row.want.keyboard);
    if (row.want.onLine) {
      EXPECT_EQ(p.port, row.want.port);
    }
    if (row.want.error.empty()) {
      EXPECT_EQ(p.error, "");
    } else {
      EXPECT_NE(p.error.find(row.want.error), std::string::npos) << p.error;
    }
  }
}

// The facts as a process finds them: a handle that is a copy of standard
// input, another socket, one not open, and the settings read.
TEST(CallerPlacement, FactsFromTheDescriptors) {
  int pair[2], other[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
  const pid_t child = fork();
  if (child == 0) {
    for (int fd = 0; fd <= 2; ++fd) dup2(pair[0], fd);
    int failed = 0;
    unsetenv("HINGEWAY_COM1");
    unsetenv("HINGEWAY_SYSOP");
    CallerRequest request;
    request.dropFile = "DOOR32.SYS";
    request.handle = dup(0);
    PlacementFacts f = CallerPlacementFacts(request);
    failed += !(f.handleIs.usable && f.handleIs.sameAsStdin && f.handleIs.sameAsStdout);
    failed += f.in != StdioKind::Socket || f.out != StdioKind::Socket;
    failed += DecideCallerPlacement(f).connection != "stdio";
    request.handle = other[0];
    f = CallerPlacementFacts(request);
    failed += !f.handleIs.usable || f.handleIs.sameAsStdin || f.handleIs.sameAsStdout;
    failed += DecideCallerPlacement(f).connection != "fd:" + std::to_string(other[0]);
    request.handle = 1000;  // not open
    failed += CallerPlacementFacts(request).handleIs.usable;
    setenv("HINGEWAY_COM1", "fd:0,raw", 1);
    setenv("HINGEWAY_SYSOP", "stdio", 1);
    f = CallerPlacementFacts(request);
    failed += f.settingKind != LineSettingKind::Descriptor || !f.settingIs.sameAsStdin || !f.com1IsStdio;
    failed += !f.sysopSaysStdio;
    failed += DecideCallerPlacement(f).connection != "stdio,raw";
    _exit(failed);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {pair[0], pair[1], other[0], other[1]}) close(fd);
}

}  // namespace
