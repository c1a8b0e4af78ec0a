/*
 * Starts the door as a child process with chosen descriptors, collects its end, and moves bytes
 * without waiting. HostSpawnDoor prepares all strings, forks, and learns through a pipe whether
 * the exec worked; BecomeDoor is the child's half. On success the HostChild holds a pid and a
 * pidfd, which stay valid until HostReap collects the door and sets both to -1. HostStopSignals
 * changes signal handling for the whole process, and BecomeDoor puts the defaults back for the
 * door.
 */
#include "platform/host/host_spawn.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace {

// Well above any descriptor the door is given, for the shuffle before the
// final places are taken.
constexpr int kShuffleBase = 100;

// Line editing, echo and signal keys on; Enter's CR arrives as a newline, and a newline goes out
// as CR LF. The input flags are replaced outright, which also turns off XON/XOFF, so Ctrl-S and
// Ctrl-Q reach the door.
void CookedSynchronet(termios& t) {
  t.c_iflag = ICRNL;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ICANON | ECHO | ISIG;
  t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB)) | CS8 | CREAD;
  // The speed does not slow a pseudo-terminal; it is what a program sees when it asks.
  cfsetispeed(&t, B19200);
  cfsetospeed(&t, B19200);
}

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// An added variable replaces the inherited one of the same name. The "=" is part of the
// comparison: adding TERM drops "TERM=xterm" but keeps "TERMINFO=...".
std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& added) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : added) replaced = replaced || entry.starts_with(name + "=");
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : added) env.push_back(name + "=" + value);
  return env;
}

// The pointers borrow from strings, which must stay alive and unchanged while they are used; exec
// needs the null at the end.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child, before exec: only what async-signal-safe calls allow.
[[noreturn]] void BecomeDoor(const HostSpawn& s, char** argv, char** envp, int report) {
  // Blocked and ignored signals outlive an exec, so what HostStopSignals set up would otherwise
  // reach the door.
  sigset_t none;
  sigemptyset(&none);
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Only a session leader can take a controlling terminal, so setsid comes first. It also makes
  // the door's pid its group id, which HostSignalDoor uses for a whole group.
  if (s.controllingTerminal >= 0 && (setsid() < 0 || ioctl(s.controllingTerminal, TIOCSCTTY, 0) != 0)) {
    const int e = errno;
    (void)!write(report, &e, sizeof e);
    _exit(127);
  }
  // Two steps, so that no dup2 overwrites a source still to be copied: with stdio {1, 0, 2}, going
  // straight to the places would lose the old 0 before it became 1. The high copies close at exec;
  // those dup2 makes stay open.
  int moved[4] = {-1, -1, -1, -1};
  for (int i = 0; i < 3; ++i)
    if (s.stdio[i] >= 0) moved[i] = fcntl(s.stdio[i], F_DUPFD_CLOEXEC, kShuffleBase);
  if (s.extraSource >= 0) moved[3] = fcntl(s.extraSource, F_DUPFD_CLOEXEC, kShuffleBase);
  for (int i = 0; i < 3; ++i)
    if (moved[i] >= 0) dup2(moved[i], i);
  if (moved[3] >= 0) dup2(moved[3], s.extraTarget);
  // Every other descriptor goes at exec; the report pipe stays till then.
  const unsigned after = unsigned(s.extraTarget >= 3 ? s.extraTarget + 1 : 3);
  // With extraTarget 5 this marks 3 to 4 and 6 upward, with 3 just 4 upward, and with -1 all from
  // 3.
  if ((s.extraTarget > 3 && close_range(3, unsigned(s.extraTarget - 1), CLOSE_RANGE_CLOEXEC) != 0) ||
      close_range(after, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    // A kernel before 5.11: one descriptor at a time.
    const long max = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (max > 0 ? max : 1024); ++fd)
      if (fd != s.extraTarget) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  execvpe(argv[0], argv, envp);
  const int e = errno;
  (void)!write(report, &e, sizeof e);
  // Not exit: that would flush the copy of the host's stdio buffers and run its exit handlers in
  // the child.
  _exit(127);
}

}  // namespace

bool HostOpenPty(HostTermios termios, int columns, int rows, HostPty& pty, std::string& error) {
  winsize size{};
  size.ws_col = (unsigned short)columns;
  size.ws_row = (unsigned short)rows;
  if (openpty(&pty.master, &pty.slave, nullptr, nullptr, &size) != 0) {
    error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  if (termios == HostTermios::Cooked19200) {
    struct termios t;
    tcgetattr(pty.slave, &t);
    CookedSynchronet(t);
    tcsetattr(pty.slave, TCSANOW, &t);
  }
  fcntl(pty.master, F_SETFD, FD_CLOEXEC);
  fcntl(pty.slave, F_SETFD, FD_CLOEXEC);
  // HostRead and HostWrite use plain read and write here, so not waiting depends on this flag. The
  // slave stays blocking for the door.
  fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
  return true;
}

bool HostSpawnDoor(const HostSpawn& spawn, HostChild& child, std::string& error) {
  // All memory is taken before the fork, as the child may not allocate. argv and envp point into
  // args and env.
  std::vector<std::string> args = spawn.argv, env = Environment(spawn.environment);
  std::vector<char*> argv = Pointers(args), envp = Pointers(env);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("cannot start the door: ") + std::strerror(errno);
    return false;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot start the door: ") + std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (pid == 0) BecomeDoor(spawn, argv.data(), envp.data(), report[1]);
  // While this copy of the write end is open, the read below could not see the end of the pipe.
  close(report[1]);
  int failure = 0;
  ssize_t n;
  // A successful exec closes the child's end and the read gives 0; a failed one sends its errno
  // first, such as ENOENT for a missing program.
  do n = read(report[0], &failure, sizeof failure);
  while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == sizeof failure) {
    waitpid(pid, nullptr, 0);
    error = "cannot start " + spawn.argv[0] + ": " + std::strerror(failure);
    return false;
  }
  child.pid = pid;
  // The pid cannot have passed to another process yet, since an ended child keeps it until
  // waitpid.
  child.pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  if (child.pidfd < 0) {
    error = std::string("cannot watch the door: ") + std::strerror(errno);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    child.pid = -1;
    return false;
  }
  fcntl(child.pidfd, F_SETFD, FD_CLOEXEC);
  return true;
}

// Never waits: waitpid gives 0 while the door runs. After a success pid is -1, so a second call
// returns false and leaves exit alone.
bool HostReap(HostChild& child, HostExit& exit) {
  if (child.pid < 0) return false;
  int status = 0;
  pid_t got;
  do got = waitpid(child.pid, &status, WNOHANG);
  while (got < 0 && errno == EINTR);
  if (got != child.pid) return false;
  exit.exited = WIFEXITED(status);
  exit.code = exit.exited ? WEXITSTATUS(status) : 0;
  exit.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  close(child.pidfd);
  child.pidfd = -1;
  child.pid = -1;
  return true;
}

// SIGHUP's short name is "HUP"; a number without one, such as 0, gives "signal 0".
std::string HostSignalName(int signal) {
  const char* name = sigabbrev_np(signal);
  return name ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

void HostSignalDoor(const HostChild& child, HostSignal which, bool group) {
  // kill takes 0 as the host's own group and -1 as every process it may signal, so neither may get
  // through.
  if (child.pid <= 0) return;
  const int sig = which == HostSignal::Hangup ? SIGHUP : which == HostSignal::Terminate ? SIGTERM : SIGKILL;
  kill(group ? -child.pid : child.pid, sig);
}

// A descriptor that is not a socket must already be non-blocking, or the read waits. A
// pseudo-terminal's master gives EIO once the last slave is closed, which comes back as -2.
ssize_t HostRead(int fd, char* buffer, size_t size) {
  for (;;) {
    // A socket the door shares keeps its blocking mode: the host asks per call.
    const ssize_t n = IsSocket(fd) ? recv(fd, buffer, size, MSG_DONTWAIT) : read(fd, buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
  }
}

// May take fewer than size bytes; the rest is the caller's to send again.
ssize_t HostWrite(int fd, const char* data, size_t size) {
  for (;;) {
    const ssize_t n = IsSocket(fd) ? send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL) : write(fd, data, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
  }
}

int HostStopSignals(bool withInterrupt) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGHUP);
  if (withInterrupt) sigaddset(&stop, SIGINT);
  // Ctrl-C at a terminal the door shares is the door's: the host waits it
  // out, as system() does.
  if (!withInterrupt) {
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
  }
  // A write to a pipe nobody reads then fails with EPIPE instead of ending the host.
  signal(SIGPIPE, SIG_IGN);
  // The signals must be blocked, or their default action would end the process before signalfd
  // could deliver them.
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  return signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
}

int HostStopSignalRead(int fd) {
  signalfd_siginfo info;
  // Takes one signal per call, and 0 when none is waiting.
  if (read(fd, &info, sizeof info) != sizeof info) return 0;
  return int(info.ssi_signo);
}
