/*
 * Runs a program on a pseudo-terminal and mirrors its display in a libvterm emulator. PtyStart
 * must come first, as it sets up the process, the master descriptor and the emulator that the
 * other calls share through PtyScreen. ReadOutput collects bytes into the unfed buffer and Feed
 * passes them on to the emulator; the waiting calls alternate the two under a deadline. The cell
 * and row readers see only what has been fed, and PtyStop, also run by the destructor, tears
 * everything down.
 */
#include "tests/support/pty_screen.h"

#include <cstdlib>
#include <filesystem>

#if __has_include(<vterm.h>)

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/terminal/terminal.h"

extern char** environ;

namespace {

// The monotonic clock keeps deadlines right when the system time is changed.
uint64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec / 1000000);
}

// Stops at 0, since the unsigned subtraction would wrap and a negative timeout makes poll wait for
// ever.
int Remaining(uint64_t deadline) {
  const uint64_t now = NowMs();
  return now >= deadline ? 0 : int(deadline - now);
}

// The terminal's colour order (red first) to the PC's (blue first).
constexpr int PcFromAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Index 1 (red) becomes 4, and 12 when brightened; index 9 is already bright, so it gives 1 -> 4,
// then 4 + 8 = 12 either way.
int PcColour(const VTermColor& c, bool brighten) {
  if (!VTERM_COLOR_IS_INDEXED(&c) || c.indexed.idx > 15) return -1;
  const int idx = c.indexed.idx;
  const int pc = PcFromAnsi[idx & 7] + (idx >= 8 ? 8 : 0);
  return brighten && pc < 8 ? pc + 8 : pc;
}

int OnTermProp(VTermProp prop, VTermValue* val, void* user) {
  auto* s = static_cast<PtyScreen*>(user);
  if (prop == VTERM_PROP_ALTSCREEN) s->altScreen = val->boolean != 0;
  if (prop == VTERM_PROP_CURSORVISIBLE) s->cursorVisible = val->boolean != 0;
  return 1;
}

// Answers the program's terminal queries, as a real terminal would.
void OnEmulatorOutput(const char* bytes, size_t len, void* user) {
  auto* s = static_cast<PtyScreen*>(user);
  while (len > 0 && s->master >= 0) {
    const ssize_t n = write(s->master, bytes, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += n;
    len -= size_t(n);
  }
}

const VTermScreenCallbacks ScreenCallbacks = {
    nullptr, nullptr, nullptr, OnTermProp, nullptr, nullptr, nullptr, nullptr,
};

// Reads what is there now, without waiting beyond waitMs. False once the
// program's side of the terminal is closed.
bool ReadOutput(PtyScreen& s, int waitMs) {
  if (s.master < 0) return false;
  pollfd pfd = {s.master, POLLIN, 0};
  const int r = poll(&pfd, 1, waitMs);
  // A timeout or an interrupted poll still counts as open; callers must not take true to mean that
  // bytes arrived.
  if (r <= 0) return r == 0 || errno == EINTR;
  char buf[4096];
  const ssize_t n = read(s.master, buf, sizeof buf);
  // On Linux, reading the master fails with EIO once the program's side is closed, so that error
  // ends up as false here.
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  s.output.append(buf, size_t(n));
  s.unfed.append(buf, size_t(n));
  return true;
}

template <typename Done>
bool Feed(PtyScreen& s, Done done) {
  while (!s.unfed.empty()) {
    // The search starts at 1 so that an escape at the front opens the piece instead of ending it.
    // "ab", ESC "[2J", "cd", ESC "[H" is fed as "ab", then ESC "[2Jcd", then ESC "[H".
    size_t end = s.unfed.find('\x1b', 1);
    if (end == std::string::npos) end = s.unfed.size();
    vterm_input_write(s.vt, s.unfed.data(), end);
    s.unfed.erase(0, end);
    // Whatever follows this piece stays in unfed for the next call.
    if (done()) return true;
  }
  return done();
}

// With WNOHANG, waitpid returns 0 while the program runs and nothing changes; with 0 it blocks
// until the end. Once exited is set the pid is not waited for again. A program ended by SIGKILL
// (9) gets exit code 137.
void Reap(PtyScreen& s, int options) {
  if (s.pid <= 0 || s.exited) return;
  int status = 0;
  pid_t r;
  while ((r = waitpid(s.pid, &status, options)) < 0 && errno == EINTR) {
  }
  if (r != s.pid) return;
  s.exited = true;
  s.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

namespace {
// Rows with their trailing blanks, so a prompt's last blank can be waited for.
std::string WholeScreen(const PtyScreen& s) {
  // The newline after each row keeps a search from matching text that runs over from one row to
  // the next.
  std::string all;
  int rows = 0, columns = 0;
  vterm_get_size(s.vt, &rows, &columns);
  for (int y = 1; y <= rows; ++y) {
    for (int x = 1; x <= columns; ++x) all += PtyCellAt(s, x, y).text;
    all += '\n';
  }
  return all;
}
}  // namespace

PtyScreen::~PtyScreen() { PtyStop(*this); }

// True means only that the fork worked: a failed chdir or execve shows up later as exit code 126
// or 127.
bool PtyStart(PtyScreen& s, const PtyOptions& o) {
  std::vector<std::string> argStore{o.program};
  argStore.insert(argStore.end(), o.args.begin(), o.args.end());
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& mine : o.env)
      if (mine.substr(0, mine.find('=')) == name) replaced = true;
    if (!replaced) envStore.push_back(entry);
  }
  envStore.insert(envStore.end(), o.env.begin(), o.env.end());
  std::vector<char*> argv, envp;
  // These pointers lead into the strings of argStore and envStore, so neither may change before
  // execve.
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  winsize size = {};
  size.ws_row = uint16_t(o.rows);
  size.ws_col = uint16_t(o.columns);
  const pid_t pid = forkpty(&s.master, nullptr, nullptr, &size);
  if (pid < 0) {
    s.error = std::string("forkpty: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    if (!o.workingDir.empty() && chdir(o.workingDir.c_str()) != 0) _exit(126);
    execve(o.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  s.pid = pid;
  // Programs started later must not inherit the master, or closing it here would not hang up this
  // terminal.
  fcntl(s.master, F_SETFD, FD_CLOEXEC);
  s.vt = vterm_new(o.rows, o.columns);
  vterm_set_utf8(s.vt, 1);
  // The emulator keeps the address of s for its callbacks, so s must stay where it is until
  // PtyStop.
  vterm_output_set_callback(s.vt, OnEmulatorOutput, &s);
  s.screen = vterm_obtain_screen(s.vt);
  vterm_screen_enable_altscreen(s.screen, 1);
  vterm_screen_set_callbacks(s.screen, &ScreenCallbacks, &s);
  vterm_screen_reset(s.screen, 1);
  return true;
}

void PtySend(PtyScreen& s, std::string_view keys) {
  // A write may take only part of the keys, so the rest is sent again.
  while (!keys.empty() && s.master >= 0) {
    const ssize_t n = write(s.master, keys.data(), keys.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    keys.remove_prefix(size_t(n));
  }
}

bool PtyWaitForText(PtyScreen& s, std::string_view text, int timeoutMs) {
  if (!s.vt) return false;
  const uint64_t deadline = NowMs() + uint64_t(timeoutMs);
  const auto shows = [&] { return WholeScreen(s).find(text) != std::string::npos; };
  for (;;) {
    // Bytes left over from an earlier wait are fed before any new ones are read.
    if (Feed(s, shows)) return true;
    if (Remaining(deadline) == 0 || !ReadOutput(s, Remaining(deadline))) return Feed(s, shows);
  }
}

void PtySettle(PtyScreen& s, int quietMs, int timeoutMs) {
  if (!s.vt) return;
  const uint64_t deadline = NowMs() + uint64_t(timeoutMs);
  for (;;) {
    const size_t before = s.output.size();
    const bool open = ReadOutput(s, std::min(quietMs, Remaining(deadline)));
    Feed(s, [] { return false; });
    // Output never shrinks, so an unchanged size means nothing came during the quiet time. The
    // deadline bounds a program that never stops writing.
    if (!open || s.output.size() == before || Remaining(deadline) == 0) return;
  }
}

bool PtyWaitForExit(PtyScreen& s, int timeoutMs) {
  if (!s.vt) return false;
  const uint64_t deadline = NowMs() + uint64_t(timeoutMs);
  bool open = true;
  while (!s.exited) {
    // The output is read first: the program may wait for its writes to drain.
    if (open) open = ReadOutput(s, std::min(50, Remaining(deadline)));
    Reap(s, WNOHANG);
    if (s.exited || Remaining(deadline) == 0) break;
    // A closed terminal no longer makes ReadOutput wait, so this sleep keeps the loop from
    // spinning.
    if (!open) usleep(10000);
  }
  // What it wrote just before it ended.
  while (open && s.master >= 0) {
    pollfd pfd = {s.master, POLLIN, 0};
    if (poll(&pfd, 1, 0) <= 0 || !ReadOutput(s, 0)) break;
  }
  Feed(s, [] { return false; });
  return s.exited;
}

// Hangs up first, allows about a second for the program to end, then kills it and blocks until it
// is reaped. Each step resets or checks its own state, so a second call, such as the destructor's,
// does nothing more.
void PtyStop(PtyScreen& s) {
  if (s.master >= 0) {
    close(s.master);  // the program's terminal hangs up
    s.master = -1;
  }
  if (s.pid > 0 && !s.exited) {
    const uint64_t deadline = NowMs() + 1000;
    while (!s.exited && Remaining(deadline) > 0) {
      Reap(s, WNOHANG);
      if (!s.exited) usleep(10000);
    }
    if (!s.exited) {
      kill(s.pid, SIGKILL);
      Reap(s, 0);
    }
  }
  if (s.vt) {
    vterm_free(s.vt);
    s.vt = nullptr;
    s.screen = nullptr;
  }
}

PtyCell PtyCellAt(const PtyScreen& s, int column, int row) {
  PtyCell cell;
  if (!s.screen) return cell;
  VTermScreenCell c;
  // libvterm counts from 0 with the row first: column 5, row 2 becomes {1, 4}.
  VTermPos pos = {row - 1, column - 1};
  if (!vterm_screen_get_cell(s.screen, pos, &c)) return cell;
  cell.ch = c.chars[0] ? char32_t(c.chars[0]) : U' ';
  std::string text;
  // A cell can hold a base character followed by combining ones; ch keeps only the first, text has
  // them all.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i) text.append(UnicodeToUtf8(char32_t(c.chars[i])));
  cell.text = text.empty() ? std::string(1, ' ') : std::move(text);
  cell.bold = c.attrs.bold;
  cell.blink = c.attrs.blink;
  cell.reverse = c.attrs.reverse;
  // Bold brightens only the foreground.
  cell.foreground = PcColour(c.fg, cell.bold);
  cell.background = PcColour(c.bg, false);
  return cell;
}

std::string PtyRow(const PtyScreen& s, int row) {
  std::string text;
  int rows = 0, columns = 0;
  if (!s.vt) return text;
  vterm_get_size(s.vt, &rows, &columns);
  for (int x = 1; x <= columns; ++x) text += PtyCellAt(s, x, row).text;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string PtyScreenText(const PtyScreen& s) {
  std::string all;
  int rows = 0, columns = 0;
  if (!s.vt) return all;
  vterm_get_size(s.vt, &rows, &columns);
  for (int y = 1; y <= rows; ++y) all += PtyRow(s, y) + "\n";
  return all;
}

// Without an emulator this gives 1, 1.
void PtyCursor(const PtyScreen& s, int& column, int& row) {
  VTermPos pos = {0, 0};
  if (s.vt) vterm_state_get_cursorpos(vterm_obtain_state(s.vt), &pos);
  column = pos.col + 1;
  row = pos.row + 1;
}

#endif  // vterm.h

std::string TestBuildDir() {
  // An empty variable counts as unset.
  if (const char* dir = std::getenv("TUMBLEROCK_BUILD"); dir && *dir) return dir;
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("build") : self.parent_path().parent_path().string();
}
