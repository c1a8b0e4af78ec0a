// Which inherited descriptors a host can hand over as the caller's line, and
// which of them are our own standard input, output or error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/line/descriptors.h"
#include "platform/line/line.h"

TEST(HostingDescriptor, ATerminalIsACallerButOtherDevicesAreNot) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int null = open("/dev/null", O_RDWR);
  ASSERT_GE(null, 0);
  EXPECT_TRUE(DescriptorIsConnection(slave));
  EXPECT_FALSE(DescriptorIsConnection(null));
  close(null);
  close(slave);
  close(master);
}

namespace {

// Runs check in a child whose standard input, output and error are stdio;
// the child's exit status is the number of failed checks.
template <typename Check>
int InChildOn(int stdio, Check check) {
  const pid_t child = fork();
  if (child == 0) {
    for (int fd = 0; fd <= 2; ++fd) dup2(stdio, fd);
    _exit(check());
  }
  int status = -1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace

TEST(HostingDescriptor, CopiesOfStandardDescriptorsAreKnownWhateverTheirNumber) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int pair[2], other[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
  const std::string slaveName = ttyname(slave);

  // On a pseudo-terminal: a copy, the same device opened again by name or
  // as /dev/tty are all standard; another terminal and a socket are not.
  EXPECT_EQ(InChildOn(slave,
                      [&] {
                        setsid();
                        ioctl(0, TIOCSCTTY, 0);
                        int failed = 0;
                        failed += !DescriptorIsStandard(dup(0));
                        failed += !DescriptorIsStandard(open(slaveName.c_str(), O_RDWR | O_NOCTTY));
                        failed += !DescriptorIsStandard(open("/dev/tty", O_RDWR | O_NOCTTY));
                        failed += !PathIsStandard(slaveName);
                        failed += DescriptorIsStandard(other[0]);
                        failed += DescriptorIsStandard(master);
                        failed += DescriptorKind(0) != StdioKind::Terminal;
                        return failed;
                      }),
            0);
  // On a socket: a copy is standard, another socket is not.
  EXPECT_EQ(InChildOn(pair[0],
                      [&] {
                        int failed = 0;
                        failed += !DescriptorIsStandard(dup(1));
                        failed += DescriptorIsStandard(pair[1]);
                        failed += DescriptorIsStandard(other[0]);
                        failed += DescriptorKind(1) != StdioKind::Socket;
                        return failed;
                      }),
            0);
  for (int fd : {master, slave, pair[0], pair[1], other[0], other[1]}) close(fd);
}

// fd:N names only what the host passed: a descriptor the door opened after
// it started (its signal pipe, a file) is never taken for the caller's line.
TEST(HostingDescriptor, ALineNamesOnlyWhatTheHostPassed) {
  const pid_t child = fork();
  if (child == 0) {
    int passed[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, passed);
    DescriptorsNoteInheritedAgain();
    int late[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, late);
    int failed = 0;
    LineSetConnection(1, "fd:" + std::to_string(late[0]) + ",raw");
    failed += LineOpen(1);
    failed += LineLastError(1) != "fd:" + std::to_string(late[0]) + " was not passed to the door";
    LineSetConnection(2, "fd:" + std::to_string(passed[0]) + ",raw");
    failed += !LineOpen(2);
    LineCloseAll();
    _exit(failed);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
