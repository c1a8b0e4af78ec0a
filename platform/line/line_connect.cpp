// Making the connection that stands behind a port: a device opened raw, our
// standard input and output, an inherited descriptor, a connection out, or
// one caller waited for on a listening socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "platform/line/descriptors.h"
#include "platform/line/line_internal.h"
#include "platform/platform.h"
#include "platform/process/process.h"
#include "platform/steady_clock.h"
#include "platform/terminal/console.h"

namespace {

constexpr int ConnectTimeoutMs = 30000;
// One caller is waited for this long at most: a trial nobody comes to ends.
constexpr int ListenTimeoutMs = 15 * 60 * 1000;

bool ParseNumber(const std::string& text, long low, long high, long& out) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  out = std::strtol(text.c_str(), nullptr, 10);
  return out >= low && out <= high;
}

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// The other side of a pseudo-terminal (its devices are majors 136 to 143)
// is a program; the system does not say how much of ours it has not read.
bool IsPseudoTerminal(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

void MakeRaw(Line& l, int fd) {
  termios t;
  if (tcgetattr(fd, &t) != 0) return;
  l.savedTermios = t;
  l.termiosSaved = true;
  l.termiosFd = fd;
  cfmakeraw(&t);
  t.c_cflag |= CREAD;
  t.c_cflag &= ~tcflag_t(HUPCL);  // DTR stays up when we let go: the modem keeps the call
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

int SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return flags;
}

std::pair<std::string, std::string> SplitHostPort(const std::string& text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return {"", text};
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return {host, text.substr(colon + 1)};
}

// The host and port of a tcp: or listen: target (kind "tcp:" or "listen:",
// where what follows it): tcp:<host>:<port>, listen:[<address>:]<port>
// with the address 127.0.0.1 unless given. False with the reason, naming
// the target as written.
bool ParseEndpoint(const std::string& kind, const std::string& where, std::string& host, std::string& port,
                   std::string& error) {
  const bool connect = kind == "tcp:";
  const std::string form = connect ? "tcp:<host>:<port>" : "listen:[<address>:]<port>";
  if (where.find(':') != std::string::npos)
    std::tie(host, port) = SplitHostPort(where);
  else if (connect)
    host = where, port.clear();
  else
    host = "127.0.0.1", port = where;
  const std::string named = "\"" + kind + where + "\"";
  long number;
  if (port.empty())
    error = named + " has no port (" + form + ")";
  else if (!ParseNumber(port, 1, 65535, number))
    error = named + ": port \"" + port + "\" is not a number from 1 to 65535";
  else if (host.empty())
    error = named + " has no " + (connect ? "host" : "address") + " (" + form + ")";
  else
    return true;
  return false;
}

int ConnectOut(const std::string& where, std::string& error) {
  std::string host, port;
  if (!ParseEndpoint("tcp:", where, host, port, error)) return -1;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    error = "cannot resolve " + host;
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int r = connect(fd, a->ai_addr, a->ai_addrlen);
    if (r < 0 && (errno == EINPROGRESS || errno == EINTR)) {
      int soError = ETIMEDOUT;
      socklen_t len = sizeof soError;
      if (LineWaitFor(fd, POLLOUT, ConnectTimeoutMs)) getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
      r = soError == 0 ? 0 : -1;
      errno = soError;
    }
    if (r < 0) {
      error = "connect to " + where + ": " + std::strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

// A listening socket for listen:[<address>:]<port>, or -1 with the reason.
int Listener(const std::string& where, std::string& host, std::string& port, std::string& error) {
  if (!ParseEndpoint("listen:", where, host, port, error)) return -1;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    error = "cannot resolve " + host;
    return -1;
  }
  int lfd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  const int one = 1;
  if (lfd >= 0) setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (lfd < 0 || bind(lfd, found->ai_addr, found->ai_addrlen) != 0 || listen(lfd, 1) != 0) {
    error = errno == EADDRINUSE ? host + " port " + port + " is already in use"
                                : "listen on " + host + " port " + port + ": " + std::strerror(errno);
    if (lfd >= 0) close(lfd);
    freeaddrinfo(found);
    return -1;
  }
  freeaddrinfo(found);
  return lfd;
}

int ListenForCaller(const std::string& where, std::string& error) {
  std::string host, port;
  const int lfd = Listener(where, host, port, error);
  if (lfd < 0) return -1;
  // The caller comes on a socket of our own: the sysop sees where to connect.
  {
    const ConsoleWritingAs report(ConsoleText::Report);
    ConsoleWriteLn("Waiting for a caller on " + host + " port " + port + "...");
  }
  PlatformFlush();
  int fd = -1;
  const uint64_t start = SteadyMs();
  while (fd < 0) {
    const int left = ListenTimeoutMs - int(SteadyMs() - start);
    if (left <= 0 || !LineWaitFor(lfd, POLLIN, left)) {
      error = "no caller came to " + host + " port " + port + " within " + std::to_string(ListenTimeoutMs / 60000) +
              " minutes";
      break;
    }
    fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0 && errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
      error = std::string("accept failed: ") + std::strerror(errno);
      break;
    }
  }
  close(lfd);  // one caller only
  return fd;
}

// The options we change on a socket, as the host had them, so that it gets
// its connection back as it came.
void SaveSocketOptions(Line& l) {
  const auto get = [&](int level, int name, int& into) {
    int value = 0;
    socklen_t size = sizeof value;
    if (getsockopt(l.outFd, level, name, &value, &size) == 0) into = value;
  };
  if (l.tcp) {
    get(IPPROTO_TCP, TCP_NODELAY, l.savedNoDelay);
    get(IPPROTO_TCP, TCP_NOTSENT_LOWAT, l.savedNotSentLowWater);
  } else {
    get(SOL_SOCKET, SO_SNDBUF, l.savedSendBuffer);
  }
}

// A pipe says it can take more while any of its pages is free, which tells
// nothing about our flight limit; held to one page it says so once the
// reader has taken everything, so a wait for room sleeps until then.
void HoldPipeToOnePage(Line& l) {
  struct stat st;
  if (fstat(l.outFd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  const int size = fcntl(l.outFd, F_GETPIPE_SZ);
  if (size > 0 && fcntl(l.outFd, F_SETPIPE_SZ, 4096) >= 0) l.savedPipeSize = size;
}

}  // namespace

bool LineCouldListen(const std::string& target, std::string& error) {
  std::string host, port;
  const int lfd = target.rfind("listen:", 0) == 0 ? Listener(target.substr(7), host, port, error) : -1;
  if (lfd < 0) return false;
  close(lfd);
  return true;
}

bool LineDescriptorNumber(const std::string& target, long& n) {
  return target.rfind("fd:", 0) == 0 && ParseNumber(target.substr(3), 0, 1 << 20, n);
}

bool LineWaitFor(int fd, short events, int timeoutMs) {
  const uint64_t start = SteadyUs();
  for (;;) {
    ProgramCheckTerminate();
    int left = timeoutMs < 0 ? 250 : timeoutMs - int((SteadyUs() - start) / 1000);
    if (timeoutMs >= 0 && left <= 0) return false;
    if (left > 250) left = 250;
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, left);
    if (r > 0) return true;
    if (r < 0 && errno == EINTR) ProgramCheckTerminate();
  }
}

void LineRestoreHostOptions(Line& l) {
  const auto set = [&](int level, int name, int value) { setsockopt(l.outFd, level, name, &value, sizeof value); };
  if (l.savedNoDelay >= 0) set(IPPROTO_TCP, TCP_NODELAY, l.savedNoDelay);
  if (l.savedNotSentLowWater >= 0) set(IPPROTO_TCP, TCP_NOTSENT_LOWAT, l.savedNotSentLowWater);
  if (l.savedSendBuffer >= 0) {
    // The system doubles what is asked (for its own bookkeeping), and caps it
    // at its maximum unless we may force it.
    const int asked = l.savedSendBuffer / 2;
    if (setsockopt(l.outFd, SOL_SOCKET, SO_SNDBUFFORCE, &asked, sizeof asked) != 0) set(SOL_SOCKET, SO_SNDBUF, asked);
  }
  if (l.savedPipeSize > 0) fcntl(l.outFd, F_SETPIPE_SZ, l.savedPipeSize);
  l.savedNoDelay = l.savedNotSentLowWater = l.savedSendBuffer = l.savedPipeSize = -1;
}

LineSpec LineParseSpec(const std::string& text) {
  LineSpec s;
  size_t comma = text.find(',');
  s.target = text.substr(0, comma);
  while (comma != std::string::npos) {
    const size_t next = text.find(',', comma + 1);
    const std::string opt = text.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
    if (opt == "raw")
      s.raw = true;
    else if (opt == "telnet")
      s.telnet = true;
    else if (opt == "utf8")
      s.utf8 = true;
    else if (opt == "setspeed")
      s.setSpeed = true;
    else if (opt == "auto")
      s.autoUtf8 = true;
    else if (!opt.empty() && s.error.empty())
      // A word passed by would leave the caller with what he did not ask
      // for (CP437 for "utf-8"): the first one is named.
      s.error = "unknown option \"" + opt + "\" (the options are raw, telnet, utf8, auto and setspeed)";
    comma = next;
  }
  const std::string& t = s.target;
  std::string host, port, why;
  long n;
  if (t.rfind("tcp:", 0) == 0 || t.rfind("listen:", 0) == 0) {
    const size_t colon = t.find(':');
    if (!ParseEndpoint(t.substr(0, colon + 1), t.substr(colon + 1), host, port, why) && s.error.empty()) s.error = why;
  } else if (t.rfind("fd:", 0) == 0) {
    if (!LineDescriptorNumber(t, n) && s.error.empty()) s.error = "\"" + t + "\" has no descriptor number (fd:<n>)";
  } else {
    s.device = !t.empty() && t != "stdio";
  }
  return s;
}

bool LineConnect(Line& l, const LineSpec& spec) {
  const std::string& t = spec.target;
  long n;
  if (t == "stdio") {
    l.kind = LineKind::Stdio;
    l.inFd = 0, l.outFd = 1;
    if (fcntl(0, F_GETFL) < 0 || fcntl(1, F_GETFL) < 0) {
      l.error = "standard input or output is not open";
      return false;
    }
  } else if (t.rfind("fd:", 0) == 0) {
    if (!LineDescriptorNumber(t, n) || fcntl(int(n), F_GETFL) < 0) {
      l.error = t + " is not an open descriptor";
      return false;
    }
    // Only what the host passed is a caller's: never one of our own.
    if (!DescriptorInherited(int(n))) {
      l.error = t + " was not passed to the door";
      return false;
    }
    // Input and output both: a copy of our standard input or output that
    // stands for both is named stdio where the caller's line is decided.
    l.kind = LineKind::Descriptor;
    l.inFd = l.outFd = int(n);
  } else if (t.rfind("tcp:", 0) == 0) {
    l.kind = LineKind::Connect;
    l.inFd = l.outFd = ConnectOut(t.substr(4), l.error);
    l.ownsFd = true;
  } else if (t.rfind("listen:", 0) == 0) {
    l.kind = LineKind::Listen;
    l.inFd = l.outFd = ListenForCaller(t.substr(7), l.error);
    l.ownsFd = true;
  } else {
    l.kind = LineKind::Device;
    l.inFd = l.outFd = open(t.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (l.inFd < 0) l.error = "cannot open " + t + ": " + std::strerror(errno);
    l.ownsFd = true;
  }
  if (l.inFd < 0) return false;
  l.socket = IsSocket(l.inFd);
  l.terminal = isatty(l.outFd);
  l.setsSpeed = spec.setSpeed;
  if (l.socket) {
    int protocol = 0;
    socklen_t size = sizeof protocol;
    l.tcp = getsockopt(l.outFd, SOL_SOCKET, SO_PROTOCOL, &protocol, &size) == 0 && protocol == IPPROTO_TCP;
    SaveSocketOptions(l);
    if (l.tcp) {
      const int one = 1;
      setsockopt(l.outFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // The system says the socket is writable only once what it has not yet
      // sent is below our flight limit, so a wait for room sleeps.
      const int low = int(LineFlightLimit);
      setsockopt(l.outFd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &low, sizeof low);
    } else {
      // A local socket is writable again once its queue is down to a quarter
      // of its buffer (which the system makes twice what is asked): our
      // flight limit.
      const int buffer = int(LineFlightLimit) * 2;
      setsockopt(l.outFd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    }
  } else {
    l.savedInFlags = SetNonBlocking(l.inFd);
    if (l.outFd != l.inFd) l.savedOutFlags = SetNonBlocking(l.outFd);
    HoldPipeToOnePage(l);
    if (isatty(l.inFd)) MakeRaw(l, l.inFd);
    if (l.kind == LineKind::Device) {
      int bits = 0;
      l.modemCarrier = ioctl(l.inFd, TIOCMGET, &bits) == 0;
      l.unreportedQueue = IsPseudoTerminal(l.outFd);
    }
  }
  return true;
}
