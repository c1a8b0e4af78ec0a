// The seam between the door and the machine it runs on. Everything the layers
// above need from outside the process (time, waiting, entropy, the speaker,
// the FOSSIL interrupt, the command interpreter) is reached through this one
// table of functions. PlatformUseLinux() (linux/platform_linux.h) fills it
// with the real services; tests fill it with fakes, so the door above runs
// deterministically.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One reading of the clock.
struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  int year = 0, month = 0, day = 0;  // the local date of the same reading (0: unknown)
  // Milliseconds on a clock that is never set: how long something took,
  // whatever is done to the time of day meanwhile.
  uint64_t steadyMs = 0;
  // The same reading as seconds since 1970 in UTC, for times a host gives
  // with their zone (0: unknown).
  int64_t unixSeconds = 0;
};

// A register set as a software interrupt sees it (AH/AL are the halves of AX).
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, ds = 0, es = 0, flags = 0;
  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t al() const { return uint8_t(ax & 0xFF); }
  void setAh(uint8_t v) { ax = uint16_t((ax & 0x00FF) | (v << 8)); }
  void setAl(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
};

// The records the table's calls pass, defined with the table so that the
// seam stands below everything that uses it.

// A program the door starts (child_process.h runs it).
struct ChildProgram {
  // Tried in turn until one starts; a name without a "/" is looked up in PATH.
  std::vector<std::string> candidates;
  std::vector<std::string> arguments;  // after the program's name
  std::vector<std::pair<std::string, std::string>> environment;  // set for it, beside ours
  // Standard input, output and error are the sysop's terminal (while it is
  // his: see terminal.h); otherwise they are /dev/null.
  bool sysopTerminal = false;
  // Ended (TERM, then KILL a second later) when still running after this
  // long; below 0 it is waited for as long as it runs.
  int timeoutMs = -1;
};

struct ChildResult {
  bool started = false;
  int exitCode = -1;    // its exit code, when it exited
  int signal = 0;       // the signal that ended it, if one did
  bool timedOut = false;
  std::string error;    // why nothing could be started
};

// Where the caller is (caller_placement.h decides it). What the sysop's
// standard output is to show, once the door knows where its caller is.
enum class SysopScreen : uint8_t {
  None,        // nothing but error lines
  Screen,      // the console drawn on his terminal
  Teletype,    // every line of text, plain (nobody else is on line)
  CallerCopy,  // the caller's text only, plain
};

// What the drop file says of the caller's line.
enum class DropLine : unsigned char {
  Remote,       // a caller on a port or handle
  LocalMarker,  // a legacy "local": nobody on line, or a caller on the door's own terminal
  StatedLocal,  // the host states the door runs on its local console
  StatedStdio,  // the host states the caller is on standard input and output
};

// An operator-side display beside a handed-over line, as the host states it.
enum class StatedDisplay : unsigned char { Unstated, Present, Absent };

struct CallerPlacement {
  bool callerOnLine = false;
  int port = 0;
  std::string connection;  // the line in HINGEWAY_COM's form: stdio, fd:5, a device, tcp:…, listen:…
  bool callerOnStdio = false;  // the line is (in part) our standard input or output
  SysopScreen screen = SysopScreen::None;
  bool sysopKeyboard = false;
  std::string reason;  // in words, how the line was chosen
  std::string note;    // for the door log and the node check: what the sysop may need to set
  std::string error;   // not empty: no line for the caller, a start-up error
};

// What the door asks: the drop file read (or the logon), and its handle.
struct CallerRequest {
  bool sysopAtKeyboard = false;
  DropLine line = DropLine::Remote;
  StatedDisplay display = StatedDisplay::Unstated;
  int port = 1;
  std::string dropFile;
  long handle = -1;
  bool handleStated = false;
};

struct PlatformServices {
  TimeOfDay (*timeOfDay)();
  // Pause the program. Output is flushed to the sysop and the caller first;
  // the background hooks (below) go on while it lasts.
  void (*delay)(uint32_t ms);
  // Sleep until a local key or a caller's byte may be waiting, or maxMs has
  // passed. Output is flushed first, and the background hooks go on. Used by
  // every key wait instead of spinning.
  void (*idle)(uint32_t maxMs);
  // Move local key bytes that have arrived into the key queue, without waiting.
  void (*pumpKeyboard)();
  uint64_t (*entropy)();
  void (*speakerTone)(unsigned hertz);
  void (*speakerOff)();
  void (*bell)();
  // Software interrupt 14h: the FOSSIL driver's entry point.
  void (*interrupt14)(Registers& regs);
  // The sysop sits at a real terminal (a shell can be handed to him).
  bool (*sysopHasTerminal)();
  // Run the command interpreter with the sysop's terminal in its normal mode:
  // the first of the candidates that starts (a name without a directory is
  // looked up in PATH). Returns its exit status, or -1 when none started.
  int (*runCommandInterpreter)(const std::vector<std::string>& candidates);
  // Run a program and wait for it (see child_process.h).
  ChildResult (*runProgram)(const ChildProgram& program);
  // Where the caller is, decided from what the door read and what this
  // process was given (see caller_placement.h); nothing is changed yet.
  CallerPlacement (*placeCaller)(const CallerRequest& request);
  // Acts on the decision: names the caller's line, gives standard input and
  // output to the sysop or to nobody.
  void (*takePlacement)(const CallerPlacement& placement);
};

extern PlatformServices Platform;

// Hooks run before every wait and at exit: output buffers (the local screen,
// the caller's line) are pushed out here so nothing sits unsent while we sleep.
using FlushHook = void (*)();
void PlatformAddFlushHook(FlushHook hook);
void PlatformRemoveFlushHook(FlushHook hook);
void PlatformFlush();

// File descriptors that wake an idle wait when readable (the caller's line).
void PlatformWatchDescriptor(int fd);
void PlatformUnwatchDescriptor(int fd);

// Work that goes on while the program sleeps in delay and idle, as a PC's
// interrupt handlers keep running through a pause (the emulated UART's
// transmitter and receiver). A hook does what it can now and says what
// should wake the sleep for it again.
struct BackgroundWake {
  struct Watch {
    int fd;
    bool write;  // else readable
  };
  std::vector<Watch> watches;
  int withinMs = -1;    // at the latest after this long (-1: no need)
  bool news = false;    // something for the program came in: an idle wait ends
  void watch(int fd, bool write) { watches.push_back({fd, write}); }
  void within(int ms) {
    if (ms >= 0 && (withinMs < 0 || ms < withinMs)) withinMs = ms;
  }
};
using BackgroundHook = void (*)(BackgroundWake& wake);
void PlatformAddBackgroundHook(BackgroundHook hook);
void PlatformRemoveBackgroundHook(BackgroundHook hook);
// Runs every background hook once, gathering what they wait for.
void PlatformRunBackground(BackgroundWake& wake);

