// Where the caller is and what of standard input and output is the sysop's,
// row by row: the drop file, the handle, the settings and what standard
// input and output are.
#include "platform/line/caller_placement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// What a handle or setting turned out to be. The first value says whether it can serve as the
// caller's line; when it cannot, the text at the end says why and can turn up in the start-up
// error.
const NamedConnection NotOpen{false, false, false, true, false, "not open"};
// The same values as NotOpen on purpose: a descriptor the door opened after its start is reported
// as if it were not open.
const NamedConnection OurOwn{false, false, false, true, false, "not open"};
const NamedConnection Listening{false, false, false, true, false, "a listening socket"};
const NamedConnection OtherSocket{true, false, false, true, true};
const NamedConnection SameAsStdio{true, true, true, true, true};  // one connection with both
// Matches standard input but not standard output, so it cannot be replaced by "stdio", which would
// send the caller's output elsewhere. It stays "fd:0".
const NamedConnection StdinSocket{true, true, false, true, true};  // standard input's socket, output elsewhere
// A pipe's reading end carries bytes one way only, so the handle alone is no full line, and the
// decision falls back to "stdio", which has both directions.
const NamedConnection StdinPipe{true, true, false, false};         // the reading end of standard input's pipe

// What the decision must be for one row. The members with a default come last, so that a row can
// leave them out.
struct Want {
  bool onLine;
  std::string connection;
  SysopScreen screen;
  bool keyboard;
  // Left empty, it demands that there is no error at all; it does not mean that the error goes
  // unchecked. The note below works the same way.
  std::string error = {};  // a part of the start-up error, when there is one
  // Compared only for rows with a caller on line.
  int port = 1;
  std::string note = {};   // a part of the note for the log, when there is one
};

struct Row {
  const char* name;
  // Changes the common starting facts that the loop sets up, so a row names only what is different
  // in it.
  std::function<void(PlacementFacts&)> set;
  Want want;
};

// Enters a line setting together with the facts that follow from it. Port must already have its
// final value, because the two COM1 facts are derived from it here.
void Setting(PlacementFacts& f, const char* setting, LineSettingKind kind, NamedConnection is = {}) {
  f.setting = setting;
  f.settingKind = kind;
  f.settingIs = is;
  if (f.port == 1) f.com1Setting = setting;
  // COM1 counts as standard input and output when the setting says so in words, or when the
  // descriptor it names is the same connection as either of them.
  f.com1IsStdio = f.port == 1 && (kind == LineSettingKind::Stdio || is.sameAsStdin || is.sameAsStdout);
}

// Replaces the terminal that both standard input and output are at the start of a row.
void Io(PlacementFacts& f, StdioKind in, StdioKind out) {
  f.in = in;
  f.out = out;
}

using K = StdioKind;
using S = SysopScreen;
using L = LineSettingKind;

TEST(CallerPlacement, EveryRow) {
  // Neighbouring rows often differ in a single fact, and the pair shows what that fact decides.
  // With an open handle 4 and a terminal, for example, sysopSaysStdio alone turns the screen from
  // None into Screen. A new rule is best added as such a pair.
  const Row rows[] = {
      // Nobody on line, stated: the terminal the door was started from is the sysop's.
      {"/L at a terminal", [](auto& f) { f.sysopAtKeyboard = true; }, {false, "", S::Screen, true}},
      {"/L with answers piped and output to a log",
       [](auto& f) { f.sysopAtKeyboard = true, Io(f, K::Pipe, K::File); }, {false, "", S::Teletype, true}},
      {"/L on a socket is no sysop's", [](auto& f) { f.sysopAtKeyboard = true, Io(f, K::Socket, K::Socket); },
       {false, "", S::None, false}},
      {"/L keeps its screen though another door draws there",
       [](auto& f) { f.sysopAtKeyboard = true, f.terminalTaken = true; }, {false, "", S::Screen, true}},
      {"the host states its local console", [](auto& f) { f.line = DropLine::StatedLocal; },
       {false, "", S::Screen, true}},
      {"the host states its local console, HINGEWAY_COM1=stdio says a caller is there",
       [](auto& f) { f.line = DropLine::StatedLocal, Setting(f, "stdio,utf8", L::Stdio); },
       {true, "stdio,utf8", S::None, false}},

      // A drop file that says local: the caller on the door's terminal, unless
      // the sysop says it is his.
      {"comm type 0 on a caller's pseudo-terminal: he plays as a caller",
       [](auto& f) { f.line = DropLine::LocalMarker; }, {true, "stdio", S::None, false}},
      {"comm type 0 with HINGEWAY_SYSOP=stdio: a local game",
       [](auto& f) { f.line = DropLine::LocalMarker, f.sysopSaysStdio = true; }, {false, "", S::Screen, true}},
      {"comm type 0 on a socket", [](auto& f) { f.line = DropLine::LocalMarker, Io(f, K::Socket, K::Socket); },
       {true, "stdio", S::None, false}},
      {"comm type 0 on pipes", [](auto& f) { f.line = DropLine::LocalMarker, Io(f, K::Pipe, K::Pipe); },
       {true, "stdio", S::None, false}},
      {"comm type 0 ignores a handle and a line named elsewhere",
       [](auto& f) {
         // Handle 0 is usable here and the setting names another line, yet neither counts: a drop
         // file that says local puts the caller on standard input and output.
         f.line = DropLine::LocalMarker, f.handle = 0, f.handleIs = SameAsStdio;
         Setting(f, "tcp:h:1", L::Connect);
       },
       {true, "stdio", S::None, false}},
      {"comm type 0 with HINGEWAY_COM1=stdio,utf8 keeps the option",
       [](auto& f) { f.line = DropLine::LocalMarker, Setting(f, "stdio,utf8", L::Stdio); },
       {true, "stdio,utf8", S::None, false}},
      {"a DORINFO at speed 0 naming COM2, HINGEWAY_COM1=stdio",
       [](auto& f) {
         // The order matters. Setting runs while the port is still 1 and so fills in the COM1
         // facts. Then the port becomes 2 and the setting itself is cleared, as COM2 has none.
         // What is left is a COM1 setting beside a drop file that names COM2.
         Setting(f, "stdio", L::Stdio);
         f.line = DropLine::LocalMarker, f.port = 2, f.dropFile = "DORINFO1.DEF";
         f.setting.clear(), f.settingKind = L::Unset;
       },
       {true, "stdio", S::None, false}},
      {"comm type 0 with nothing a caller could be on",
       [](auto& f) { f.line = DropLine::LocalMarker, Io(f, K::Other, K::File); },
       {false, "", S::None, false, "DOOR32.SYS says local, HINGEWAY_COM1 is not set"}},
      {"comm type 0 beside an inherited socket",
       [](auto& f) { f.line = DropLine::LocalMarker, f.otherSockets = {4}; },
       {false, "", S::None, false, "(a terminal) (HINGEWAY_COM1=stdio) and the socket on descriptor 4 (HINGEWAY_COM1=fd:4)"}},

      // The host states where the caller is.
      {"a socket stated but not there is no guess at standard input and output",
       [](auto& f) { f.dropFile = "BBSDEV.DRP", f.handle = 5, f.handleStated = true, f.handleIs = NotOpen; },
       {false, "", S::None, false, "BBSDEV.DRP names descriptor 5, which is not open here, and HINGEWAY_COM1 is not set"}},
      {"a socket stated but not there, a setting names the line",
       [](auto& f) {
         // The same facts as in the row above, which ends in an error. Only the setting is added,
         // and it is enough to name the line.
         f.dropFile = "BBSDEV.DRP", f.handle = 5, f.handleStated = true, f.handleIs = NotOpen;
         Setting(f, "stdio", L::Stdio);
       },
       {true, "stdio", S::None, false}},
      {"stdio stated", [](auto& f) { f.line = DropLine::StatedStdio; }, {true, "stdio", S::None, false}},
      {"stdio stated, beside a socket the host also left open",
       [](auto& f) { f.line = DropLine::StatedStdio, f.otherSockets = {4}, f.sysopSaysStdio = true; },
       {true, "stdio", S::None, false}},
      {"stdio stated, a setting still wins",
       [](auto& f) { f.line = DropLine::StatedStdio, Setting(f, "tcp:127.0.0.1:2301", L::Connect); },
       {true, "tcp:127.0.0.1:2301", S::Screen, true}},
      {"a socket with an operator-side display stated",
       [](auto& f) { f.handle = 4, f.handleIs = OtherSocket, f.display = StatedDisplay::Present; },
       {true, "fd:4", S::Screen, true}},
      {"a socket with no operator-side display, whatever HINGEWAY_SYSOP says",
       [](auto& f) {
         // The host's statement that there is no display outranks sysopSaysStdio. Without it the
         // same facts would give the sysop a screen and a keyboard.
         f.handle = 4, f.handleIs = OtherSocket, f.display = StatedDisplay::Absent, f.sysopSaysStdio = true;
       },
       {true, "fd:4", S::None, false}},

      // No setting: a handle the door has, else standard input and output.
      {"handle -1, a caller's pseudo-terminal", [](auto&) {}, {true, "stdio", S::None, false}},
      {"a handle not open", [](auto& f) { f.handle = 7, f.handleIs = NotOpen; }, {true, "stdio", S::None, false}},
      {"a handle that is one of the door's own descriptors", [](auto& f) { f.handle = 3, f.handleIs = OurOwn; },
       {true, "stdio", S::None, false}},
      {"a drop file naming COM2", [](auto& f) { f.port = 2, f.dropFile = "DOOR.SYS"; },
       {true, "stdio", S::None, false, {}, 2}},
      {"a socket on standard input and output", [](auto& f) { Io(f, K::Socket, K::Socket); },
       {true, "stdio", S::None, false}},
      {"pipes on standard input and output", [](auto& f) { Io(f, K::Pipe, K::Pipe); },
       {true, "stdio", S::None, false}},
      {"the socket handed over, a terminal nobody stated beside it",
       [](auto& f) { f.handle = 4, f.handleIs = OtherSocket; },
       {true, "fd:4", S::None, false, {}, 1, "a host that relays it to the caller needs HINGEWAY_COM1=stdio"}},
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

      // Two lines could be the caller's: the door does not choose.
      {"DOOR.SYS, the host's console and the caller's socket",
       [](auto& f) { f.dropFile = "DOOR.SYS", f.otherSockets = {4}; },
       {false, "", S::None, false,
        "Two lines could be the caller's: standard input and output (a terminal) (HINGEWAY_COM1=stdio) and the "
        "socket on descriptor 4 (HINGEWAY_COM1=fd:4); DOOR.SYS names neither"}},
      {"a handle not open, pipes and two sockets",
       [](auto& f) { f.handle = 9, f.handleIs = NotOpen, f.otherSockets = {4, 5}, Io(f, K::Pipe, K::Pipe); },
       {false, "", S::None, false, "(pipes) (HINGEWAY_COM1=stdio) and the socket on descriptor 4 (HINGEWAY_COM1=fd:4) and the socket on descriptor 5"}},
      {"a setting chooses between them", [](auto& f) { f.otherSockets = {4}, Setting(f, "fd:4", L::Descriptor, OtherSocket); },
       {true, "fd:4", S::None, false}},
      {"the handle chooses between them",
       [](auto& f) { f.otherSockets = {5}, f.handle = 4, f.handleIs = OtherSocket, f.sysopSaysStdio = true; },
       {true, "fd:4", S::Screen, true}},
      {"a socket and nothing on standard input and output",
       [](auto& f) { f.otherSockets = {4}, Io(f, K::Other, K::Other); },
       {false, "", S::None, false, "the socket on descriptor 4 would be HINGEWAY_COM1=fd:4"}},
      {"a listening socket as the handle says so",
       [](auto& f) { f.handle = 4, f.handleIs = Listening, Io(f, K::Other, K::File); },
       {false, "", S::None, false, "DOOR32.SYS handle 4 is a listening socket here"}},

      // Synchronet's socket relay does telnet itself: the line is raw.
      {"Synchronet's socket",
       [](auto& f) { f.hostRelaysTelnet = true, f.handle = 4, f.handleIs = OtherSocket, Io(f, K::Other, K::Other); },
       {true, "fd:4,raw", S::None, false}},
      {"Synchronet's socket named by the sysop",
       [](auto& f) {
         // The setting names the descriptor without an option, so ",raw" is still added: "fd:4"
         // becomes "fd:4,raw".
         f.hostRelaysTelnet = true, f.handle = 4, f.handleIs = OtherSocket, Io(f, K::Other, K::Other);
         Setting(f, "fd:4", L::Descriptor, OtherSocket);
       },
       {true, "fd:4,raw", S::None, false}},
      {"Synchronet's socket with telnet forced",
       [](auto& f) {
         // An option the sysop wrote himself is kept as it is, and ",raw" is not added to it.
         f.hostRelaysTelnet = true, f.handle = 4, f.handleIs = OtherSocket;
         Setting(f, "fd:4,telnet", L::Descriptor, OtherSocket);
       },
       {true, "fd:4,telnet", S::None, false}},
      {"Synchronet's standard I/O: comm type 0", [](auto& f) { f.hostRelaysTelnet = true, f.line = DropLine::LocalMarker; },
       {true, "stdio", S::None, false}},

      // One sysop screen per terminal.
      {"the sysop's terminal already drawn on by another door",
       [](auto& f) { f.handle = 4, f.handleIs = OtherSocket, f.sysopSaysStdio = true, f.terminalTaken = true; },
       {true, "fd:4", S::None, false, {}, 1, "another door draws the sysop's screen on this terminal"}},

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
       {false, "", S::None, false, "DOOR32.SYS handle 7 is not open here, HINGEWAY_COM1 is not set"}},
      {"standard input closed", [](auto& f) { Io(f, K::Closed, K::Terminal); },
       {false, "", S::None, false, "No line to the caller"}},
      {"a socket for output only", [](auto& f) { Io(f, K::Other, K::Socket); },
       {false, "", S::None, false, "No line to the caller"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PlacementFacts f;
    // These defaults must be in place before row.set runs, so that the row can override them. Each
    // row gets its own facts, and nothing carries over from the row before.
    f.dropFile = "DOOR32.SYS";
    f.in = f.out = StdioKind::Terminal;
    row.set(f);
    const CallerPlacement p = DecideCallerPlacement(f);
    EXPECT_EQ(p.callerOnLine, row.want.onLine);
    EXPECT_EQ(p.connection, row.want.connection);
    EXPECT_EQ(p.screen, row.want.screen);
    EXPECT_EQ(p.sysopKeyboard, row.want.keyboard);
    // Without a caller on line the port has no use, and the rows that expect an error do not state
    // one.
    if (row.want.onLine) {
      EXPECT_EQ(p.port, row.want.port);
    }
    if (row.want.error.empty()) {
      EXPECT_EQ(p.error, "");
    } else {
      // Only a part of the message is looked for, so the wording around it can change. The whole
      // message is printed when the part is missing.
      EXPECT_NE(p.error.find(row.want.error), std::string::npos) << p.error;
    }
    if (row.want.note.empty()) {
      EXPECT_EQ(p.note, "");
    } else {
      EXPECT_NE(p.note.find(row.want.note), std::string::npos) << p.note;
    }
  }
}

// The facts as a process finds them: a handle that is a copy of standard
// input, another socket, one not open, one the door made itself, and the
// settings read.
TEST(CallerPlacement, FactsFromTheDescriptors) {
  // The two ends of pair stand for the caller's connection, and other is a second connection that
  // has nothing to do with it.
  int pair[2], other[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
  // The test replaces descriptors 0 to 2 and changes the environment, which would ruin the test
  // program itself, so it runs in a child. The framework does not see what fails there: the child
  // counts its failures and hands the count back as its exit status.
  const pid_t child = fork();
  if (child == 0) {
    // Arranged as a host passes them: the caller's socket on 0 to 2, a copy
    // of it, and one other socket; then noted, as at the program's start.
    for (int fd = 0; fd <= 2; ++fd) dup2(pair[0], fd);
    // Closes what a host would not pass on. An end left open here would be noted as inherited and
    // could show up among the other sockets. other[0] stays open on purpose.
    close(pair[0]), close(pair[1]), close(other[1]);
    // The same connection as standard input under another number, so the handle can be recognised
    // only by what it refers to, not by its value.
    const int copy = dup(0);
    // Has to come after the arranging and before anything else is opened: what is open now counts
    // as handed over by the host, and what is opened later counts as the door's own.
    DescriptorsNoteInheritedAgain();
    int failed = 0;
    // Values inherited from whoever runs the tests would change the facts, so all four are cleared
    // first.
    unsetenv("HINGEWAY_COM1");
    unsetenv("HINGEWAY_SYSOP");
    unsetenv("SBBSNODE");
    unsetenv("SBBSNNUM");
    CallerRequest request;
    request.dropFile = "DOOR32.SYS";
    request.handle = copy;
    PlacementFacts f = CallerPlacementFacts(request);
    // Each of these statements adds 1 when its check fails, so a status of 0 means that all of
    // them held.
    failed += !(f.handleIs.usable && f.handleIs.sameAsStdin && f.handleIs.sameAsStdout);
    failed += f.in != StdioKind::Socket || f.out != StdioKind::Socket;
    // Exactly one descriptor is listed. The copy is open too but belongs to the caller's
    // connection, so it is not another socket.
    failed += f.otherSockets != std::vector<int>{other[0]};
    // The handle is open and usable, yet the answer is "stdio" and not its number, because both
    // lead to the same connection.
    failed += DecideCallerPlacement(f).connection != "stdio";
    request.handle = other[0];
    f = CallerPlacementFacts(request);
    failed += !f.handleIs.usable || f.handleIs.sameAsStdin || f.handleIs.sameAsStdout || !f.handleIs.socket;
    // The socket that was listed before is now the handle, and a socket named as the handle is no
    // longer counted among the others.
    failed += !f.otherSockets.empty();
    failed += DecideCallerPlacement(f).connection != "fd:" + std::to_string(other[0]);
    // No handle: the socket beside standard input and output is a second line.
    request.handle = -1;
    // With handle -1 nothing chooses between the socket on 0 to 2 and other[0], so the decision
    // must be an error that names both.
    failed += DecideCallerPlacement(CallerPlacementFacts(request)).error.find("Two lines") == std::string::npos;
    // A descriptor of the door's own, made after the start, is never the caller's.
    int late[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, late);
    request.handle = late[0];
    f = CallerPlacementFacts(request);
    // The descriptor is open, but it was made after the noting. It is refused with the same words
    // as a closed one.
    failed += f.handleIs.usable || f.handleIs.why != "not open";
    request.handle = 1000;  // not open
    failed += CallerPlacementFacts(request).handleIs.usable;
    setenv("HINGEWAY_COM1", "fd:0,raw", 1);
    setenv("HINGEWAY_SYSOP", "stdio", 1);
    // The environment is read again at each call, so the values set just above take effect at
    // once.
    f = CallerPlacementFacts(request);
    // fd:0 is recorded as a descriptor setting and is also recognised as standard input. That is
    // why the decision below turns "fd:0,raw" into "stdio,raw" and keeps the option.
    failed += f.settingKind != LineSettingKind::Descriptor || !f.settingIs.sameAsStdin || !f.com1IsStdio;
    failed += !f.sysopSaysStdio || f.hostRelaysTelnet;
    failed += DecideCallerPlacement(f).connection != "stdio,raw";
    // The rule for the door's own descriptors holds for a setting as well as for a handle: late[1]
    // is open but not usable.
    setenv("HINGEWAY_COM1", ("fd:" + std::to_string(late[1])).c_str(), 1);
    f = CallerPlacementFacts(request);
    failed += f.settingIs.usable;
    // hostRelaysTelnet was false above while these two were cleared, and must be true with both of
    // them set.
    setenv("SBBSNODE", "/sbbs/node1/", 1);
    setenv("SBBSNNUM", "1", 1);
    failed += !CallerPlacementFacts(request).hostRelaysTelnet;
    // _exit leaves at once, without the exit handlers and output buffers that the child took over
    // from the test program.
    _exit(failed);
  }
  int status = -1;
  waitpid(child, &status, 0);
  // False when a signal killed the child, in which case there is no exit status to read.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {pair[0], pair[1], other[0], other[1]}) close(fd);
}

// A listening socket, a datagram socket and /dev/null passed as the handle
// are no caller's line, and say what they are.
TEST(CallerPlacement, HandlesThatAreNoConnectionSaySo) {
  // Noting the descriptors again changes a record that holds for the whole process, so this too is
  // done in a child.
  const pid_t child = fork();
  if (child == 0) {
    const int listening = socket(AF_INET, SOCK_STREAM, 0);
    // Without a bind the system picks a free port, so the test cannot collide with a port in use.
    listen(listening, 1);
    const int datagram = socket(AF_INET, SOCK_DGRAM, 0);
    // A stream socket like a caller's, except that it has no peer. Being a socket is therefore not
    // enough to be usable.
    const int unconnected = socket(AF_INET, SOCK_STREAM, 0);
    const int null = open("/dev/null", O_RDWR);
    DescriptorsNoteInheritedAgain();
    // Pairs each descriptor with the exact reason expected for it; the comparison below is with
    // the whole text.
    const struct {
      int fd;
      const char* why;
    } handles[] = {{listening, "a listening socket"},
                   {datagram, "a datagram socket"},
                   {unconnected, "a socket not connected"},
                   {null, "a device that is no terminal"}};
    int failed = 0;
    for (const auto& h : handles) {
      CallerRequest request;
      request.dropFile = "DOOR32.SYS";
      request.handle = h.fd;
      const PlacementFacts f = CallerPlacementFacts(request);
      if (f.handleIs.usable || f.handleIs.why != h.why) {
        // The parent sees only a count of failures, so the details are printed here.
        std::fprintf(stderr, "handle %d: \"%s\", not \"%s\"\n", h.fd, f.handleIs.why.c_str(), h.why);
        ++failed;
      }
    }
    _exit(failed);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A standard descriptor the host left closed gets /dev/null before anything
// of ours is opened, and still counts as closed: a file opened later never
// becomes standard output.
TEST(CallerPlacement, ClosedStandardDescriptorsAreFilled) {
  const pid_t child = fork();
  if (child == 0) {
    close(1);
    DescriptorsNoteInheritedAgain();
    int failed = 0;
    // fcntl fails on a number that is not open, so this shows that something now occupies
    // descriptor 1.
    failed += fcntl(1, F_GETFD) < 0;
    // /dev/null now sits on 1, but the kind must still be Closed. Otherwise the door would take it
    // for an output that the host provided.
    failed += DescriptorKind(1) != StdioKind::Closed || !DescriptorClosedAtStart(1);
    // open gives the lowest free number. Had 1 been left free, this file would have become
    // standard output; with 0 to 2 all taken it must get 3 or more.
    failed += open("/dev/null", O_RDONLY) <= 2;
    _exit(failed);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Two doors on one terminal: the first to claim it for the sysop's screen
// keeps it; the second finds it taken.
TEST(CallerPlacement, OneSysopScreenPerTerminal) {
  // Both doors get the slave side of this one pseudo-terminal as their standard output.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Two pipes keep the order: ready tells that the first door has made its claim, and done tells
  // it that it may end.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  // Starts a child with the terminal on descriptor 1 and runs body in it; what body returns
  // becomes the child's exit status. The caller gets the process id to wait for.
  const auto onTerminal = [&](auto body) {
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(slave, 1);
      // The terminal was put on 1 only after the fork, so the record taken over from the parent
      // does not know of it yet.
      DescriptorsNoteInheritedAgain();
      _exit(body());
    }
    return pid;
  };
  CallerRequest request;
  request.dropFile = "DOOR32.SYS";
  const pid_t first = onTerminal([&] {
    // Gathering the facts also makes the claim. This call is all the first door does with the
    // terminal, and it is what makes the second door find it taken.
    const bool taken = CallerPlacementFacts(request).terminalTaken;
    char c = 1;
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);  // holds the terminal until the second has looked
    return taken ? 1 : 0;
  });
  char c = 0;
  // Blocks until the first door has made its claim. Without this wait the second could look first
  // and find the terminal free.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // The statuses are the other way round from the first door's: here finding the terminal taken is
  // the success and gives 0.
  const pid_t second = onTerminal([&] { return CallerPlacementFacts(request).terminalTaken ? 0 : 1; });
  int status = -1;
  // The second door must be finished before the first is released below, or the claim might be
  // gone by the time it looks.
  waitpid(second, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the second door did not find the terminal taken";
  (void)!write(done[1], &c, 1);
  waitpid(first, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the first door found the terminal taken";
  // Once the first has ended, the terminal is free again.
  const pid_t third = onTerminal([&] { return CallerPlacementFacts(request).terminalTaken ? 1 : 0; });
  // The wait for the first door above matters here as well: its claim lasts as long as its process
  // does.
  waitpid(third, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {master, slave, ready[0], ready[1], done[0], done[1]}) close(fd);
}

}  // namespace
