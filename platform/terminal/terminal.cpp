#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/steady_clock.h"
#include "platform/terminal/console.h"
#include "platform/terminal/cp437_ascii.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_layout.h"

namespace {

// A plain-text copy of the console, line by line: text positioned on
// another row starts a line of its own.
struct TeletypeCopy {
  std::string text;
  int row = 0;               // the row the current line's text stands on
  bool lineHasText = false;
};

struct TerminalState {
  TerminalMode mode = TerminalMode::None;
  bool setUp = false;
  bool outIsTerminal = false;
  bool stdinTty = false;
  bool rawApplied = false;
  bool altScreen = false;
  bool keepFinalScreen = false;
  std::string farewell;
  bool utf8 = false;
  termios saved = {};
  int keyboardFd = -1;
  std::string pending;      // key bytes not yet decoded
  uint64_t pendingSince = 0;
  // What the sysop's terminal shows now.
  uint8_t drawn[ConsoleMaxRows * ConsoleColumns * 2];
  bool drawnValid = false;
  int drawnRows = 0;
  int drawnCursorX = 0, drawnCursorY = 0;
  bool drawnCursorVisible = true;
  std::string out;
  TeletypeCopy copy;  // Teletype and CallerCopy: the line being written (its text in out)
  // While Pending: what each kind of plain output would have been given.
  TeletypeCopy heldAll, heldCaller;
  std::string errorLine;  // an error report's line not yet written (Pending, None)
  // Where the sysop's screen is written: a non-blocking descriptor of our own
  // for a terminal or pipe, so a stalled reader (Scroll Lock, a full pipe)
  // never holds the door.
  int outFd = 1;
  bool outBlocked = false;  // the last write found no room: don't wait again until some goes
  std::string unsent;       // drawing the terminal has not taken yet
  uint64_t droppedLines = 0;
};
TerminalState term;

// Bounds on how long the sysop's output may hold the door.
constexpr int PresentBudgetMs = 50;
constexpr int ExitBudgetMs = 1000;
// Teletype lines held while it is not known whose standard output is.
constexpr size_t HeldTeletypeLimit = 65536;

// Writes what the sysop's side takes within the budget; the rest is
// returned. A descriptor that took nothing last time is not waited for again
// until it takes something.
std::string_view WriteOut(std::string_view data, int budgetMs) {
  const uint64_t start = SteadyMs();
  while (!data.empty()) {
    const ssize_t n = write(term.outFd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(size_t(n));
      term.outBlocked = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return {};  // gone: nothing more to draw
    const int left = budgetMs - int(SteadyMs() - start);
    if (term.outBlocked || left <= 0) {
      term.outBlocked = true;
      return data;
    }
    pollfd p{term.outFd, POLLOUT, 0};
    if (poll(&p, 1, left) == 0) term.outBlocked = true;
  }
  return data;
}

// Screen drawing the terminal took only in part is finished first; true
// when nothing is left of it.
bool FinishUnsent(int budgetMs) {
  if (term.unsent.empty()) return true;
  const std::string_view rest = WriteOut(term.unsent, budgetMs);
  term.unsent = std::string(rest);
  return term.unsent.empty();
}

void FlushOut() {
  if (term.mode == TerminalMode::Pending || term.mode == TerminalMode::None) {
    term.out.clear();
    return;
  }
  if (term.mode == TerminalMode::Screen) {
    // Drawing is never cut: what the terminal has not taken goes first next
    // time, and no new frame is made until it has (see TerminalPresent).
    term.unsent += term.out;
    term.out.clear();
    FinishUnsent(PresentBudgetMs);
    return;
  }
  if (!WriteOut(term.out, PresentBudgetMs).empty()) ++term.droppedLines;  // a log that takes nothing loses the line, not the door
  term.out.clear();
}

// Our own non-blocking way to standard output, when it is a terminal or a
// pipe (a file never holds us; a socket is never the sysop's).
void OpenOutput() {
  struct stat st;
  if (fstat(1, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) return;
  const int fd = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) term.outFd = fd;
}

void AppendGlyph(std::string& to, uint8_t c) {
  if (term.utf8) {
    to += Cp437ToUtf8(c);
  } else {
    to += Cp437ToAscii[c];
  }
}

void AppendGlyph(uint8_t c) { AppendGlyph(term.out, c); }

bool CursorHidden() { return (Console.cursorStart & 0x20) != 0; }

// One character written on the console, into a plain copy.
void CopyChar(TeletypeCopy& copy, std::string& to, uint8_t c) {
  // What is painted with the cursor hidden (the status line and its clock)
  // belongs on a screen; a log gets the text only.
  if (CursorHidden()) return;
  if (c == 10) {
    to += '\n';
    copy.lineHasText = false;
  } else if (c == 9) {
    to += '\t';
  } else if (c >= 0x20 || (c != 7 && c != 8 && c != 13 && c != 12 && c != 27 && c != 0)) {
    // The console's cursor stands where the character lands.
    if (copy.lineHasText && Console.cursorY != copy.row) to += '\n';
    copy.row = Console.cursorY;
    copy.lineHasText = true;
    AppendGlyph(to, c);
  }
}

void CopyHeld(TeletypeCopy& held, uint8_t c) {
  // Not yet known to go anywhere: held, within a bound.
  if (held.text.size() < HeldTeletypeLimit) CopyChar(held, held.text, c);
}

// A line of a report where nothing else is drawn: written at once,
// plainly, with its bells where a terminal rings them.
void WriteErrorLine() {
  if (term.errorLine.empty()) return;
  WriteOut(term.errorLine, ExitBudgetMs);
  term.errorLine.clear();
}

void ErrorChar(uint8_t c) {
  if (c == 7) {
    if (term.outIsTerminal) term.errorLine += '\a';
  } else if (c == 10) {
    term.errorLine += term.outIsTerminal ? "\r\n" : "\n";
    WriteErrorLine();
  } else if (c >= 0x20 && term.errorLine.size() < 1024) {
    AppendGlyph(term.errorLine, c);
  }
}

// Every character written on the console, as the mode wants it copied.
void ConsoleCopy(uint8_t c) {
  const ConsoleText kind = ConsoleWriting;
  switch (term.mode) {
    case TerminalMode::Teletype:
      CopyChar(term.copy, term.out, c);
      break;
    case TerminalMode::CallerCopy:
      if (kind != ConsoleText::SysopOnly) CopyChar(term.copy, term.out, c);
      break;
    case TerminalMode::Pending:
      if (kind == ConsoleText::Report) {
        ErrorChar(c);
        break;
      }
      CopyHeld(term.heldAll, c);
      if (kind == ConsoleText::CallerCopy) CopyHeld(term.heldCaller, c);
      break;
    case TerminalMode::None:
      if (kind == ConsoleText::Report) ErrorChar(c);
      break;
    case TerminalMode::Screen:
      break;
  }
  if (c == 10 && (term.mode == TerminalMode::Teletype || term.mode == TerminalMode::CallerCopy)) FlushOut();
}

// PC colour order (blue first) to ANSI colour order (red first).
constexpr int AnsiIndex[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendPen(uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 7;
  term.out += "\x1b[0;";
  if (attr & 0x80) term.out += "5;";
  term.out += std::to_string((fg >= 8 ? 90 : 30) + AnsiIndex[fg & 7]);
  term.out += ';';
  term.out += std::to_string(40 + AnsiIndex[bg]);
  term.out += 'm';
}

void AppendGoto(int x, int y) {
  term.out += "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H";
}

void ApplyRaw() {
  if (!term.stdinTty || term.rawApplied) return;
  termios raw = term.saved;
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSANOW, &raw) == 0) term.rawApplied = true;
}

void EnterScreen() {
  if (term.mode != TerminalMode::Screen || term.altScreen) return;
  term.out += "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
  term.altScreen = true;
  term.drawnValid = false;
}

void LeaveScreen() {
  if (!term.altScreen) return;
  FinishUnsent(ExitBudgetMs);
  WriteOut("\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l", ExitBudgetMs);
  term.altScreen = false;
}

void LeaveRaw() {
  if (!term.rawApplied) return;
  tcsetattr(0, TCSANOW, &term.saved);
  term.rawApplied = false;
}

}  // namespace

namespace {

// Puts the sysop's terminal back with async-signal-safe calls only.
void RestoreFromSignal() {
  if (term.altScreen) {
    static const char leave[] = "\x18\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
    if (write(term.outFd, leave, sizeof leave - 1) < 0) {
    }
  }
  if (term.rawApplied) tcsetattr(0, TCSANOW, &term.saved);
}

// A signal that ends the program by default (one the program does not end
// on itself) must not leave the sysop's terminal raw and in the alternate
// screen: put it back, then die of the signal as we would have.
void RestoreOnEndingSignal(int signal) {
  RestoreFromSignal();
  raise(signal);
}

void InstallSignalRestore() {
  struct sigaction sa = {};
  sa.sa_handler = RestoreOnEndingSignal;
  sa.sa_flags = SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS, SIGTRAP,
                SIGXCPU, SIGSTKFLT})
    sigaction(s, &sa, nullptr);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaction(s, &sa, nullptr);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer reports crashes itself
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(s, &sa, nullptr);
#endif
}

// Standard input and output are decided: from now on the sysop's screen is
// drawn (or his text copied) and his keyboard read, as far as they are his.
void Become(TerminalMode mode, bool keyboard) {
  term.mode = mode;
  term.keyboardFd = keyboard ? 0 : -1;
  KeyboardSetEnded(!keyboard);
  if (keyboard) ApplyRaw();
  EnterScreen();
  // Lines held until now go where they were meant for, or nowhere.
  TeletypeCopy* held = mode == TerminalMode::Teletype     ? &term.heldAll
                       : mode == TerminalMode::CallerCopy ? &term.heldCaller
                                                          : nullptr;
  if (held) {
    term.out = std::move(held->text);
    term.copy = *held;
    term.copy.text.clear();
  }
  term.heldAll = term.heldCaller = TeletypeCopy{};
  FlushOut();
}

TerminalMode ModeFor(SysopScreen screen) {
  switch (screen) {
    case SysopScreen::Screen: return term.outIsTerminal ? TerminalMode::Screen : TerminalMode::Teletype;
    case SysopScreen::Teletype: return TerminalMode::Teletype;
    case SysopScreen::CallerCopy: return TerminalMode::CallerCopy;
    case SysopScreen::None: break;
  }
  return TerminalMode::None;
}

}  // namespace

void TerminalSetup(bool decidedLater) {
  if (term.setUp) return;
  term.setUp = true;
  std::setlocale(LC_CTYPE, "");
  term.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  term.stdinTty = isatty(0);
  if (term.stdinTty) tcgetattr(0, &term.saved);
  term.outIsTerminal = isatty(1);
  OpenOutput();
  std::atexit(TerminalRestore);
  InstallSignalRestore();
  ConsoleTeletype = ConsoleCopy;
  if (!decidedLater) {
    // The sysop's from the first line: his tools, a door started local.
    Become(term.outIsTerminal ? TerminalMode::Screen : TerminalMode::Teletype, true);
    return;
  }
  // Until the door knows its caller's line, nothing is drawn and no key is
  // read: the console keeps what is written, shown once it is known whose.
  term.mode = TerminalMode::Pending;
  term.keyboardFd = -1;
  KeyboardSetEnded(true);
}

void TerminalTakeSide(SysopScreen screen, bool keyboard) {
  if (term.mode != TerminalMode::Pending) return;
  Become(ModeFor(screen), keyboard);
}

void TerminalRestore() {
  if (!term.setUp) return;
  const bool wasDrawing = term.altScreen;
  if (term.mode == TerminalMode::Screen) TerminalPresent();
  FlushOut();
  WriteErrorLine();
  LeaveScreen();
  LeaveRaw();
  if (wasDrawing && term.keepFinalScreen) {
    term.keepFinalScreen = false;
    int last = Console.rows;
    while (last > 0 && ConsoleRowText(last).find_first_not_of(' ') == std::string::npos) --last;
    for (int y = 1; y <= last; ++y) {
      std::string row = ConsoleRowText(y);
      row.erase(row.find_last_not_of(' ') + 1);
      for (char c : row) AppendGlyph(uint8_t(c));
      term.out += '\n';
    }
    FlushOut();
  }
  if (!term.farewell.empty() && wasDrawing) {
    for (char c : term.farewell) c == '\n' ? void(term.out += '\n') : AppendGlyph(uint8_t(c));
    term.out += '\n';
    term.farewell.clear();
    FlushOut();
  }
  // Whatever is still held was never known to be the sysop's: it goes nowhere.
  term.out.clear();
  term.heldAll = term.heldCaller = TeletypeCopy{};
}

void TerminalKeepFinalScreen(bool keep) { term.keepFinalScreen = keep; }

void TerminalSetFarewell(const std::string& line) { term.farewell = line; }

TerminalMode TerminalCurrentMode() { return term.mode; }

void TerminalLogHeading(const std::string& what) {
  if (term.mode != TerminalMode::Teletype) return;
  const time_t now = time(nullptr);
  tm local;
  char stamp[32];
  if (!localtime_r(&now, &local) || strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local) == 0) return;
  FlushOut();
  term.out += std::string(stamp) + " " + what + "\n";
  FlushOut();
}

void TerminalBell() {
  if (term.mode == TerminalMode::Screen) term.out += '\a';
}

void TerminalInvalidate() { term.drawnValid = false; }

namespace {
// The sysop's terminal's size, measured again after it is resized, and the
// note shown once when the console does not fit on it.
constexpr uint64_t FitNoteMs = 5000;
volatile std::sig_atomic_t resized = 0;
struct TerminalFit {
  bool watching = false;
  bool measured = false;
  int rows = 0, columns = 0;  // 0: unknown, drawn as the console is
  bool noteShown = false;
  uint64_t noteUntilMs = 0;   // while the note covers the terminal's top row
};
TerminalFit fit;

void OnResize(int) { resized = 1; }

void WatchResize() {
  struct sigaction sa = {};
  sa.sa_handler = OnResize;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
  fit.watching = true;
}

// Measures the terminal when it is new or was resized; true when the whole
// screen must be drawn afresh (a resized terminal may have moved or lost
// what it showed).
bool Refit() {
  if (!fit.watching) WatchResize();
  if (fit.measured && !resized) return false;
  resized = 0;
  winsize ws = {};
  const bool known = ioctl(term.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0;
  fit.rows = known ? ws.ws_row : 0;
  fit.columns = known ? ws.ws_col : 0;
  fit.measured = true;
  return true;
}

// The note on the terminal's top row, the first time part of the console is
// hidden, for a few seconds; true while it stands there.
bool ShowFitNote(const TerminalLayout& layout, bool redrawing) {
  const uint64_t now = SteadyMs();
  const bool first = layout.cut && !fit.noteShown && fit.rows >= 3;  // never over the bottom two rows
  if (first) {
    fit.noteShown = true;
    fit.noteUntilMs = now + FitNoteMs;
  }
  if (fit.noteUntilMs == 0) return false;
  if (now >= fit.noteUntilMs) {
    fit.noteUntilMs = 0;
    term.drawnValid = false;  // the row under the note comes back
    return false;
  }
  if (first || redrawing) {
    const std::string note = TerminalLayoutNote(layout, Console.rows, fit.rows, fit.columns);
    AppendGoto(1, 1);
    term.out += "\x1b[0;7m" + note.substr(0, size_t(layout.columns)) + "\x1b[0m\x1b[K";
  }
  return true;
}
}  // namespace

void TerminalPresent() {
  if (term.mode == TerminalMode::Teletype || term.mode == TerminalMode::CallerCopy) {
    FlushOut();
    return;
  }
  if (term.mode != TerminalMode::Screen) WriteErrorLine();
  if (term.mode != TerminalMode::Screen || !term.altScreen) return;
  // A terminal that has not taken the last drawing gets no new one: the
  // cells keep changing in memory and are drawn once it has room again.
  if (!FinishUnsent(PresentBudgetMs)) return;
  if (Refit() || term.drawnRows != Console.rows) {
    term.out += "\x1b[0m\x1b[2J";
    term.drawnValid = false;
    term.drawnRows = Console.rows;
  }
  const TerminalLayout layout = TerminalLayoutFor(Console.rows, fit.rows, fit.columns);
  const bool noteUp = ShowFitNote(layout, !term.drawnValid);
  int penAttr = -1;
  int atX = -1, atY = -1;
  for (int y = 1 + layout.rowShift; y <= Console.rows; ++y) {
    const int row = TerminalRowOf(layout, y);
    if (noteUp && row == 1) continue;
    for (int x = 1; x <= layout.columns; ++x) {
      const size_t i = size_t(((y - 1) * ConsoleColumns + (x - 1)) * 2);
      const uint8_t ch = Console.videoMemory[i], attr = Console.videoMemory[i + 1];
      if (term.drawnValid && term.drawn[i] == ch && term.drawn[i + 1] == attr) continue;
      if (atX != x || atY != row) AppendGoto(x, row);
      if (penAttr != attr) {
        AppendPen(attr);
        penAttr = attr;
      }
      AppendGlyph(ch);
      term.drawn[i] = ch;
      term.drawn[i + 1] = attr;
      atX = x + 1;
      atY = row;
    }
  }
  term.drawnValid = true;
  const bool visible = !CursorHidden();
  // A cursor in a hidden part stands at the nearest place shown.
  const int cursorX = std::min(Console.cursorX, layout.columns);
  const int cursorY = std::max(TerminalRowOf(layout, Console.cursorY), 1);
  if (!term.out.empty() || cursorX != term.drawnCursorX || cursorY != term.drawnCursorY) {
    AppendGoto(cursorX, cursorY);
    term.drawnCursorX = cursorX;
    term.drawnCursorY = cursorY;
  }
  if (visible != term.drawnCursorVisible) {
    term.out += visible ? "\x1b[?25h" : "\x1b[?25l";
    term.drawnCursorVisible = visible;
  }
  FlushOut();
}

void TerminalSuspend() {
  TerminalPresent();
  LeaveScreen();
  LeaveRaw();
}

void TerminalResume() {
  ApplyRaw();
  EnterScreen();
  term.drawnCursorVisible = true;
  TerminalPresent();
}

int TerminalKeyboardDescriptor() { return term.keyboardFd; }

namespace {
uint64_t CoarseNowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec / 1000000);
}
uint64_t lastKeyboardRead = 0;
constexpr size_t PendingKeyLimit = 4096;
}  // namespace

void TerminalAfterWait() { lastKeyboardRead = 0; }

void TerminalPumpKeys() {
  // A key test comes with every byte of a screen file: the keyboard itself is
  // read at most once a tick (and always right after a wait), so those tests
  // cost no system call.
  const uint64_t now = CoarseNowMs();
  const bool readNow = lastKeyboardRead == 0 || now != lastKeyboardRead;
  if (term.keyboardFd >= 0 && readNow) {
    lastKeyboardRead = now;
    // Keys not yet decoded are held up to a bound; past it the system holds
    // the rest until the door has taken what it has.
    while (term.pending.size() < PendingKeyLimit) {
      pollfd pfd = {term.keyboardFd, POLLIN, 0};
      if (poll(&pfd, 1, 0) <= 0 || !(pfd.revents & (POLLIN | POLLHUP | POLLERR))) break;
      char buf[256];
      const ssize_t n = read(term.keyboardFd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The sysop's input has ended: no more keys will come.
        term.keyboardFd = -1;
        KeyboardSetEnded(true);
        break;
      }
      if (term.pending.empty()) term.pendingSince = SteadyMs();
      term.pending.append(buf, size_t(n));
    }
  }
  const bool stale = SteadyMs() - term.pendingSince >= 30 || term.keyboardFd < 0;
  TerminalDecodeKeys(term.pending, term.stdinTty, term.utf8, stale);
  if (!term.pending.empty() && term.pending[0] != 27) term.pendingSince = SteadyMs();
}

bool TerminalHasPartialKey() { return !term.pending.empty(); }
