// Programs the door starts: which one starts, how long it may run, and that
// it inherits none of our descriptors.
#include "platform/process/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/process/process.h"
#include "tests/support/fake_platform.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(ChildProcessTest, TheFirstCandidateThatStartsRunsAndItsEndIsReported) {
  struct Case {
    const char* what;
    ChildProgram program;
    bool started;
    int exitCode;
  } cases[] = {
      {"found in PATH", {{"true"}}, true, 0},
      {"arguments reach it", {{"sh"}, {"-c", "exit 3"}}, true, 3},
      {"the next is tried", {{"/nonexistent/shell", "no-such-program-here", "sh"}, {"-c", "exit 4"}}, true, 4},
      {"none starts", {{"/nonexistent/shell", "no-such-program-here"}}, false, -1},
  };
  for (const Case& c : cases) {
    const ChildResult r = ChildRun(c.program);
    EXPECT_EQ(r.started, c.started) << c.what;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(r.error.empty(), c.started) << c.what;
  }
}

TEST(ChildProcessTest, AProgramStillRunningAfterItsTimeIsEnded) {
  ChildProgram p{{"sleep"}, {"30"}};
  p.timeoutMs = 100;
  const ChildResult r = ChildRun(p);
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.signal, SIGTERM);

  // One that ignores TERM is killed.
  ChildProgram stubborn{{"sh"}, {"-c", "trap '' TERM; sleep 30 & wait; sleep 30"}};
  stubborn.timeoutMs = 100;
  EXPECT_EQ(ChildRun(stubborn).signal, SIGKILL);
}

TEST(ChildProcessTest, ItInheritsNoneOfOurDescriptorsAndGetsItsEnvironment) {
  TempDir dir;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);  // not close-on-exec, as a host hands it over
  const std::string out = dir.path + "/fds";
  ChildProgram p{{"sh"}, {"-c", "cd /proc/$$/fd && for f in *; do echo \"$f $(readlink $f)\"; done > \"$OUT\""}};
  p.environment = {{"OUT", out}};
  const ChildResult r = ChildRun(p);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0);
  const std::string fds = ReadFile(out);
  EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
  EXPECT_NE(fds.find("0 /dev/null"), std::string::npos) << fds;
  EXPECT_NE(fds.find("2 /dev/null"), std::string::npos) << fds;
  close(pair[0]);
  close(pair[1]);
}

// Runs body in a child process that is a door whose controlling terminal is
// a pseudo-terminal (as a host that starts doors with forkpty makes it);
// the result is body's, or -1 when that could not be arranged.
int InADoorOnItsOwnTerminal(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || setsid() < 0) _exit(255);
    const int slave = open(ptsname(master), O_RDWR);
    if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(255);
    _exit(body() & 0xFF);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
  return WEXITSTATUS(status);
}

TEST(ChildProcessTest, AProgramRunsInASessionOfItsOwnWithoutTheDoorsTerminal) {
  // The door itself reaches its terminal through /dev/tty...
  EXPECT_EQ(InADoorOnItsOwnTerminal([] { return open("/dev/tty", O_RDWR) >= 0 ? 0 : 1; }), 0);
  // ...a program it runs does not (nothing it writes or reads there reaches
  // the caller), and it leads a session of its own.
  const ChildProgram probes[] = {
      {{"sh"}, {"-c", "exec 3</dev/tty"}},
      {{"sh"}, {"-c", "read -r pid comm state ppid pgrp session rest </proc/$$/stat; test \"$session\" = $$"}},
  };
  EXPECT_NE(InADoorOnItsOwnTerminal([&] { return ChildRun(probes[0]).exitCode; }), 0);
  EXPECT_EQ(InADoorOnItsOwnTerminal([&] { return ChildRun(probes[1]).exitCode; }), 0);
}

TEST(ChildProcessTest, ARequestToEndTheDoorEndsTheProgram) {
  ProgramRequestTerminate();
  const ChildResult r = ChildRun({{"sleep"}, {"30"}});
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_TRUE(ProgramTerminateRequested());  // still there for the door to act on
  EXPECT_EQ(ProgramRun([] { ProgramCheckTerminate(); }), 0);
}

}  // namespace
