#include "platform/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/process/process.h"
#include "platform/steady_clock.h"
#include "platform/terminal/terminal.h"

namespace {

// In the child, between fork and exec: only what is safe there.
[[noreturn]] void StartChild(const ChildProgram& p, bool keepStdio, int reportFd) {
  if (!keepStdio) {
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    // A session of its own, without a controlling terminal: nothing it runs
    // can reach the terminal we may share with the caller through /dev/tty
    // (a password prompt, a read that would stop it). It is also the group
    // whatever it starts in turn ends with.
    setsid();
  }
  // Nothing of ours goes with it: not the caller's connection, not our
  // files; only the report pipe stays, closed by the exec itself.
  for (int fd = 3; fd < reportFd; ++fd) close(fd);
  close_range(unsigned(reportFd) + 1, ~0U, 0);
  // What we ignore ourselves is the program's own business again.
  for (int s : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT}) signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (const auto& [name, value] : p.environment) setenv(name.c_str(), value.c_str(), 1);
  int error = ENOENT;
  for (const std::string& candidate : p.candidates) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(candidate.c_str()));
    for (const std::string& a : p.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    error = errno;
  }
  if (write(reportFd, &error, sizeof error) < 0) {
  }
  _exit(127);
}

// Ends a child that must not outlive the wait, and its group when it has
// one of its own: TERM, then KILL.
void EndChild(pid_t child, bool group, int& status) {
  // Before the child has made its group, the group does not exist yet.
  const pid_t target = group && kill(-child, 0) == 0 ? -child : child;
  kill(target, SIGTERM);
  const uint64_t start = SteadyMs();
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (SteadyMs() - start >= 1000) {
      kill(target, SIGKILL);
      waitpid(child, &status, 0);
      return;
    }
    poll(nullptr, 0, 10);
  }
  if (target < 0) kill(target, SIGKILL);  // what it left running
}

}  // namespace

ChildResult ChildRun(const ChildProgram& p) {
  ChildResult result;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    return result;
  }
  if (report[1] <= 2) {  // our standard descriptors closed: keep it clear of the child's
    const int high = fcntl(report[1], F_DUPFD_CLOEXEC, 3);
    close(report[1]);
    report[1] = high;
  }
  const bool keepStdio = p.sysopTerminal && TerminalCurrentMode() == TerminalMode::Screen;
  // The sysop's Ctrl-C and Ctrl-\ in his shell are the shell's, not ours.
  struct sigaction ignore = {}, oldInt = {}, oldQuit = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  const pid_t child = fork();
  if (child == 0) StartChild(p, keepStdio, report[1]);
  close(report[1]);
  if (child < 0) {
    result.error = std::strerror(errno);
    close(report[0]);
  } else {
    int error = 0;
    ssize_t n;
    while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    int status = 0;
    const uint64_t start = SteadyMs();
    for (;;) {
      const pid_t done = waitpid(child, &status, WNOHANG);
      if (done == child || (done < 0 && errno != EINTR)) break;
      if (ProgramTerminateRequested() || (p.timeoutMs >= 0 && SteadyMs() - start >= uint64_t(p.timeoutMs))) {
        result.timedOut = !ProgramTerminateRequested();
        EndChild(child, !keepStdio, status);
        break;
      }
      poll(nullptr, 0, 20);
    }
    if (n == sizeof error) {
      result.error = std::strerror(error);
    } else {
      result.started = true;
      if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return result;
}
