#include "platform/host/host_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kConnectWaitMs = 5000;

// Small writes go out at once instead of being held back to be joined with later ones. The result
// is ignored, as a connection works without it.
void NoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

int HostListen(const std::string& host, int port, int& boundPort, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    error = "cannot listen on " + host + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  // Set before the loop so that each failed bind can append its reason; only the returned
  // descriptor tells whether listening worked.
  error = "cannot listen on " + host + " port " + service;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    // The listener does not block: a caller who hangs up between poll and accept makes the accept
    // fail instead of wait.
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    const int on = 1;
    // Lets the port be taken again while connections of an earlier run are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 4) != 0) {
      error += std::string(": ") + (errno == EADDRINUSE ? "the port is in use" : std::strerror(errno));
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) return -1;
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  // For port 0 the kernel picks the port at bind, so the number has to be asked for afterwards.
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return fd;
}

int HostAccept(int listener) {
  const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) NoDelay(fd);
  return fd;
}

int HostConnectLoopback(int port, std::string& error) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = std::string("cannot make a socket: ") + std::strerror(errno);
    return -1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
    error = std::string("cannot connect to 127.0.0.1: ") + std::strerror(errno);
    close(fd);
    return -1;
  }
  // A started connect makes the socket writable when it ends, well or badly; SO_ERROR then says
  // which.
  pollfd p{fd, POLLOUT, 0};
  int failure = 0;
  socklen_t length = sizeof failure;
  if (poll(&p, 1, kConnectWaitMs) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 ||
      failure != 0) {
    // On a time-out failure is still 0, so ETIMEDOUT is named; a refused connection brings its own
    // code.
    error = std::string("cannot connect to 127.0.0.1: ") + std::strerror(failure ? failure : ETIMEDOUT);
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  NoDelay(fd);
  return fd;
}

bool HostLoopbackPair(int& first, int& second, std::string& error) {
  int port = 0;
  const int listener = HostListen("127.0.0.1", 0, port, error);
  if (listener < 0) return false;
  // One thread can do both ends, since the kernel completes the connection in the listener's queue
  // before anyone accepts it.
  first = HostConnectLoopback(port, error);
  second = -1;
  if (first >= 0) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, kConnectWaitMs) == 1) second = HostAccept(listener);
    // Both ends or neither: a first end without its partner is closed.
    if (second < 0) {
      error = "the loopback pair did not connect";
      close(first);
      first = -1;
    }
  }
  close(listener);
  return second >= 0;
}

std::string HostPeerName(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  char host[NI_MAXHOST], service[NI_MAXSERV];
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
      getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, host, sizeof host, service, sizeof service,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "?";
  // IPv6 addresses get no brackets: port 40312 on ::1 reads "::1:40312".
  return std::string(host) + ":" + service;
}
