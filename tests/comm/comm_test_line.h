// Helpers for the port tests: the far end of a connection held by the test,
// and waits that are always bounded.
#pragma once
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "platform/line/line.h"
#include "platform/pc/pc_io.h"
#include "platform/platform.h"
#include "tests/support/fake_platform.h"

// Sleeps a little for real, so the kernel can move bytes (a pseudo-terminal
// passes them on a moment later).
inline void RealIdle(uint32_t) {
  PlatformFlush();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// True once cond holds; gives up after two seconds.
inline bool Eventually(const std::function<bool()>& cond, int ms = 2000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return cond();
}

// Reads what the far end has received within the time allowed (stops early
// once want bytes are in).
inline std::string ReadPeer(int fd, size_t want, int ms = 2000) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (got.size() < want && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    char buf[65536];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  return got;
}

inline void WritePeer(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

// A fresh machine and no connections, for every test of this area.
inline void CommTestReset() {
  HingewayResetForTest();
  std::signal(SIGPIPE, SIG_IGN);
  LineCloseAll();
  LineSetStallLimit(60000);
  PcReset();
  Fake.idleLimitMs = 60 * 1000;
}

// A socket pair: the door's end named for a port, the test's end kept.
struct PeerPair {
  int door = -1, peer = -1;
  explicit PeerPair(int port, const std::string& options = ",raw") {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) door = fds[0], peer = fds[1];
    LineSetConnection(port, "fd:" + std::to_string(door) + options);
  }
  void hangUp() {
    if (peer >= 0) close(peer);
    peer = -1;
  }
  ~PeerPair() {
    LineCloseAll();
    hangUp();
    if (door >= 0) close(door);
  }
};
