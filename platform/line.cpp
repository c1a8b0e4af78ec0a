#include "platform/line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libtelnet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace {

enum class LineKind : uint8_t { Device, Stdio, Descriptor, Connect, Listen };

// What the door queues is kept as it was written; encoding (UTF-8, telnet
// escaping) happens in blocks when it is pushed out. A full queue is handed
// to the system as far as it takes it; the door waits only while more than
// another queue's worth is still unsent, so it fills the next block while the
// connection carries the last.
constexpr size_t OutputLimit = 16384;
constexpr size_t InputLimit = 65536;  // beyond this the kernel holds the rest
constexpr int ConnectTimeoutMs = 30000;

struct Line {
  bool open = false;
  LineKind kind = LineKind::Device;
  int inFd = -1, outFd = -1;
  bool ownsFd = false;
  bool socket = false;
  bool carrier = false;
  bool modemCarrier = false;  // the device reports carrier detect
  bool telnet = false;
  bool utf8 = false;
  // What to put back at close.
  int savedInFlags = -1, savedOutFlags = -1;
  bool termiosSaved = false;
  int termiosFd = -1;
  termios savedTermios{};
  telnet_t* tn = nullptr;
  bool peerBinary = false;  // the client sends binary: CR LF and CR NUL stay as they are
  bool lastWasCr = false;
  bool breakSeen = false;
  uint32_t utf8Code = 0;
  int utf8Need = 0;
  std::string staged;
  std::string wire;
  size_t wireSent = 0;
  std::string input;
  size_t inputPos = 0;
  uint64_t lastPollUs = 0;
  int pollCalls = 0;  // unforced polls asked for since the clock was last read
  std::string error;
};

std::map<int, std::string> overrides;
std::map<int, Line> lines;
int stallLimitMs = 60000;
uint64_t events = 0;  // bumped whenever input, a break or a change of carrier arrives
bool hooksInstalled = false;

uint64_t NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

// Every byte sent asks for its line: the usual ports are looked up directly.
constexpr int FastPorts = 16;
Line* fast[FastPorts + 1] = {};

[[gnu::noinline]] Line* FindSlow(int port) {
  auto it = lines.find(port);
  return it == lines.end() || !it->second.open ? nullptr : &it->second;
}

inline Line* Find(int port) {
  if (port >= 1 && port <= FastPorts) return fast[port] && fast[port]->open ? fast[port] : nullptr;
  return FindSlow(port);
}

void Remember(int port, Line* l) {
  if (port >= 1 && port <= FastPorts) fast[port] = l;
}

bool Truthy(const std::string& v) { return v == "1" || v == "yes" || v == "on" || v == "true"; }

// ---- bytes in ----

void DeliverByte(Line& l, uint8_t b) {
  if (l.utf8 && (b >= 0x80 || l.utf8Need > 0)) {
    if (b >= 0x80 && b < 0xC0 && l.utf8Need > 0) {
      l.utf8Code = (l.utf8Code << 6) | (b & 0x3F);
      if (--l.utf8Need == 0) l.input += char(UnicodeToCp437(l.utf8Code));
      return;
    }
    if (l.utf8Need > 0) {  // a sequence cut short
      l.input += '?';
      l.utf8Need = 0;
    }
    if (b >= 0xC2 && b < 0xE0) {
      l.utf8Code = b & 0x1F, l.utf8Need = 1;
    } else if (b >= 0xE0 && b < 0xF0) {
      l.utf8Code = b & 0x0F, l.utf8Need = 2;
    } else if (b >= 0xF0 && b < 0xF5) {
      l.utf8Code = b & 0x07, l.utf8Need = 3;
    } else if (b >= 0x80) {
      l.input += '?';
    } else {
      l.input += char(b);
    }
    return;
  }
  l.input += char(b);
}

// Telnet data: a client not in binary mode ends lines with CR LF or CR NUL;
// the door wants the CR alone.
void TelnetData(Line& l, const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = uint8_t(data[i]);
    if (l.lastWasCr && !l.peerBinary && (b == 0 || b == '\n')) {
      l.lastWasCr = false;
      continue;
    }
    l.lastWasCr = b == '\r';
    DeliverByte(l, b);
  }
}

void TelnetEvent(telnet_t*, telnet_event_t* ev, void* user) {
  Line& l = *static_cast<Line*>(user);
  switch (ev->type) {
    case TELNET_EV_DATA: TelnetData(l, ev->data.buffer, ev->data.size); break;
    case TELNET_EV_SEND: l.wire.append(ev->data.buffer, ev->data.size); break;
    case TELNET_EV_WILL:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) l.peerBinary = true;
      break;
    case TELNET_EV_WONT:
      if (ev->neg.telopt == TELNET_TELOPT_BINARY) l.peerBinary = false;
      break;
    case TELNET_EV_IAC:
      if (ev->iac.cmd == TELNET_BREAK) l.breakSeen = true;
      break;
    default: break;
  }
}

// We echo, we suppress go-ahead, binary both ways; nothing else.
constexpr telnet_telopt_t TelnetOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

void Lost(Line& l) {
  if (l.carrier) ++events;
  l.carrier = false;
  l.staged.clear();
  l.wire.clear();
  l.wireSent = 0;
}

ssize_t ReadSome(Line& l, char* buf, size_t size) {
  return l.socket ? recv(l.inFd, buf, size, MSG_DONTWAIT) : read(l.inFd, buf, size);
}

ssize_t WriteSome(Line& l, const char* buf, size_t size) {
  return l.socket ? send(l.outFd, buf, size, MSG_DONTWAIT | MSG_NOSIGNAL) : write(l.outFd, buf, size);
}

bool TryWrite(Line& l);

void Poll(Line& l) {
  if (!l.carrier) return;
  l.lastPollUs = NowUs();
  char buf[4096];
  while (l.input.size() - l.inputPos < InputLimit) {
    const ssize_t n = ReadSome(l, buf, sizeof buf);
    if (n > 0) {
      ++events;
      if (l.tn)
        telnet_recv(l.tn, buf, size_t(n));
      else
        for (ssize_t i = 0; i < n; ++i) DeliverByte(l, uint8_t(buf[i]));
      if (size_t(n) < sizeof buf) break;
      continue;
    }
    if (n < 0 && errno == EINTR) {
      ProgramCheckTerminate();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    Lost(l);  // end of file, hang-up, reset
    return;
  }
  if (l.modemCarrier) {
    int bits = 0;
    if (ioctl(l.inFd, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CD)) Lost(l);
  }
  if (l.tn && l.wireSent < l.wire.size()) TryWrite(l);  // answers to the client's negotiation
}

// A status asked for every byte must not read the clock every time either:
// the clock is looked at every PollClockEvery calls, and the descriptor read
// when a millisecond has passed. Every wait of the door clears the count
// (LineFlushAll), so the first look after a wait always reads the line.
constexpr int PollClockEvery = 16;

void PollNow(Line& l, bool force) {
  if (!force) {
    if (l.pollCalls > 0) {
      --l.pollCalls;
      return;
    }
    l.pollCalls = PollClockEvery - 1;
    if (NowUs() - l.lastPollUs < 1000) return;
  }
  Poll(l);
}

// ---- bytes out ----

void Encode(Line& l) {
  if (l.staged.empty()) return;
  if (l.wireSent > 0) l.wire.erase(0, l.wireSent), l.wireSent = 0;
  std::string* src = &l.staged;
  std::string converted;
  if (l.utf8) {
    static std::string table[256];
    static bool built = false;
    if (!built) {
      for (int c = 0; c < 256; ++c) table[c] = c < 0x80 ? std::string(1, char(c)) : Cp437ToUtf8(uint8_t(c));
      // Today's terminals take a form feed as a line feed: clear and home instead.
      table['\f'] = "\x1b[2J\x1b[H";
      built = true;
    }
    converted.reserve(l.staged.size() * 2);
    for (char c : l.staged) converted += table[uint8_t(c)];
    src = &converted;
  }
  if (l.tn)
    telnet_send(l.tn, src->data(), src->size());
  else
    l.wire += *src;
  l.staged.clear();
}

// Writes what the system takes now; false when the line was lost.
bool TryWrite(Line& l) {
  while (l.wireSent < l.wire.size()) {
    const ssize_t n = WriteSome(l, l.wire.data() + l.wireSent, l.wire.size() - l.wireSent);
    if (n > 0) {
      l.wireSent += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      ProgramCheckTerminate();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    Lost(l);
    return false;
  }
  l.wire.clear();
  l.wireSent = 0;
  return true;
}

// Hands everything queued to the system and waits until no more than leave
// bytes of it are still unsent (all of it unless told otherwise).
void Flush(Line& l, size_t leave = 0) {
  if (!l.carrier) {
    Lost(l);
    return;
  }
  Encode(l);
  uint64_t lastProgress = NowUs();
  while (l.carrier && l.wire.size() - l.wireSent > leave) {
    const size_t before = l.wireSent;
    if (!TryWrite(l)) return;
    if (l.wire.size() - l.wireSent <= leave) return;
    const uint64_t now = NowUs();
    if (l.wireSent != before) lastProgress = now;
    const int64_t leftMs = int64_t(stallLimitMs) - int64_t((now - lastProgress) / 1000);
    if (leftMs <= 0) {  // the peer takes nothing: treat it as gone
      Lost(l);
      return;
    }
    pollfd p{l.outFd, POLLOUT, 0};
    const int r = poll(&p, 1, int(leftMs < 250 ? leftMs : 250));
    if (r < 0 && errno == EINTR) ProgramCheckTerminate();
    if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLOUT)) Lost(l);
  }
}

// ---- opening ----

struct Spec {
  std::string target;
  bool raw = false, telnet = false, utf8 = false;
};

Spec ParseSpec(const std::string& text) {
  Spec s;
  size_t comma = text.find(',');
  s.target = text.substr(0, comma);
  while (comma != std::string::npos) {
    const size_t next = text.find(',', comma + 1);
    const std::string opt = text.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
    if (opt == "raw") s.raw = true;
    if (opt == "telnet") s.telnet = true;
    if (opt == "utf8") s.utf8 = true;
    comma = next;
  }
  return s;
}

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

// Waits for a descriptor; false on time-out. A signal asking us to end ends us.
bool WaitFor(int fd, short events, int timeoutMs) {
  const uint64_t start = NowUs();
  for (;;) {
    ProgramCheckTerminate();
    int left = timeoutMs < 0 ? 250 : timeoutMs - int((NowUs() - start) / 1000);
    if (timeoutMs >= 0 && left <= 0) return false;
    if (left > 250) left = 250;
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, left);
    if (r > 0) return true;
    if (r < 0 && errno == EINTR) ProgramCheckTerminate();
  }
}

std::pair<std::string, std::string> SplitHostPort(const std::string& text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return {"", text};
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return {host, text.substr(colon + 1)};
}

int ConnectOut(const std::string& where, std::string& error) {
  auto [host, port] = SplitHostPort(where);
  long number;
  if (host.empty() || !ParseNumber(port, 1, 65535, number)) {
    error = "tcp: wants <host>:<port>";
    return -1;
  }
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
      if (WaitFor(fd, POLLOUT, ConnectTimeoutMs)) getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
      r = soError == 0 ? 0 : -1;
      errno = soError;
    }
    if (r < 0) {
      error = "cannot connect to " + where + ": " + std::strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

int ListenForCaller(const std::string& where, std::string& error) {
  std::string host = "127.0.0.1", port = where;
  if (where.find(':') != std::string::npos) std::tie(host, port) = SplitHostPort(where);
  long number;
  if (!ParseNumber(port, 1, 65535, number)) {
    error = "listen: wants [<address>:]<port>";
    return -1;
  }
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
    error = "cannot listen on " + where + ": " + std::strerror(errno);
    if (lfd >= 0) close(lfd);
    freeaddrinfo(found);
    return -1;
  }
  freeaddrinfo(found);
  ConsoleWriteLn("Waiting for a caller on " + host + " port " + port + "...");  // where to connect
  TerminalPresent();
  int fd = -1;
  while (fd < 0) {
    WaitFor(lfd, POLLIN, -1);
    fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0 && errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
      error = std::string("accept failed: ") + std::strerror(errno);
      break;
    }
  }
  close(lfd);  // one caller only
  return fd;
}

bool OpenLine(Line& l, int port) {
  const std::string text = LineConnectionSpec(port);
  const Spec spec = ParseSpec(text);
  const std::string& t = spec.target;
  l = Line{};
  long n;
  // A host that names descriptor 0 or 1 hands over our standard input and
  // output: that is stdio, and the sysop's screen must not be drawn there.
  const bool ownStdio = t == "fd:0" || t == "fd:1";
  if (t == "stdio" || ownStdio) {
    l.kind = LineKind::Stdio;
    l.inFd = 0, l.outFd = 1;
    if (ownStdio && (fcntl(0, F_GETFL) < 0 || fcntl(1, F_GETFL) < 0)) {
      l.error = t + " is not an open descriptor";
      return false;
    }
    if (TerminalCurrentMode() != TerminalMode::None) TerminalHandOverToCaller();
  } else if (t.rfind("fd:", 0) == 0) {
    if (!ParseNumber(t.substr(3), 0, 1 << 20, n) || fcntl(int(n), F_GETFL) < 0) {
      l.error = t + " is not an open descriptor";
      return false;
    }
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
  if (l.socket) {
    const int one = 1;
    setsockopt(l.outFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // fails harmlessly off TCP
  } else {
    l.savedInFlags = SetNonBlocking(l.inFd);
    if (l.outFd != l.inFd) l.savedOutFlags = SetNonBlocking(l.outFd);
    if (isatty(l.inFd)) MakeRaw(l, l.inFd);
    if (l.kind == LineKind::Device) {
      int bits = 0;
      l.modemCarrier = ioctl(l.inFd, TIOCMGET, &bits) == 0;
    }
  }
  l.telnet = spec.telnet || (l.socket && !spec.raw);
  l.utf8 = spec.utf8 || Truthy(EnvGet("HINGEWAY_UTF8"));
  l.carrier = true;
  l.open = true;
  if (l.telnet) {
    l.tn = telnet_init(TelnetOptions, TelnetEvent, 0, &l);
    telnet_negotiate(l.tn, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(l.tn, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(l.tn, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(l.tn, TELNET_DO, TELNET_TELOPT_BINARY);
    TryWrite(l);
  }
  if (l.modemCarrier) Poll(l);
  return true;
}

void CloseLine(Line& l) {
  if (!l.open) return;
  // A UTF-8 caller goes back to the host in its own colours, not the door's last.
  if (l.utf8 && l.carrier) l.staged += "\x1b[0m";
  Flush(l);
  PlatformUnwatchDescriptor(l.inFd);
  if (l.termiosSaved) {
    termios t = l.savedTermios;
    t.c_cflag &= ~tcflag_t(HUPCL);
    tcsetattr(l.termiosFd, TCSANOW, &t);
  }
  if (l.savedInFlags >= 0) fcntl(l.inFd, F_SETFL, l.savedInFlags);
  if (l.savedOutFlags >= 0) fcntl(l.outFd, F_SETFL, l.savedOutFlags);
  if (l.tn) telnet_free(l.tn);
  l.tn = nullptr;
  if (l.ownsFd) close(l.inFd);
  l.open = false;
  l.carrier = false;
}

void RestoreAtExit() {
  for (auto& [port, l] : lines) CloseLine(l);
}

}  // namespace

void LineSetConnection(int port, const std::string& spec) { overrides[port] = spec; }

std::string LineConnectionSpec(int port) {
  if (auto it = overrides.find(port); it != overrides.end()) return it->second;
  const std::string env = EnvGet("HINGEWAY_COM" + std::to_string(port));
  if (!env.empty()) return env;
  return "/dev/ttyS" + std::to_string(port - 1);
}

bool LineOpen(int port) {
  if (Find(port)) return true;
  Line& l = lines[port];
  if (!OpenLine(l, port)) {
    const std::string error = l.error;
    l = Line{};
    l.error = error;
    return false;
  }
  PlatformWatchDescriptor(l.inFd);
  Remember(port, &l);
  ++events;
  if (!hooksInstalled) {
    hooksInstalled = true;
    PlatformAddFlushHook(LineFlushAll);
    std::atexit(RestoreAtExit);
  }
  return true;
}

bool LineIsOpen(int port) { return Find(port) != nullptr; }

std::string LineLastError(int port) {
  auto it = lines.find(port);
  return it == lines.end() ? std::string() : it->second.error;
}

void LineClose(int port) {
  auto it = lines.find(port);
  if (it == lines.end()) return;
  Remember(port, nullptr);
  ++events;
  CloseLine(it->second);
  lines.erase(it);
}

void LineCloseAll() {
  while (!lines.empty()) LineClose(lines.begin()->first);
}

void LineSetSpeed(int port, long bps) {
  Line* l = Find(port);
  if (!l || !l->termiosSaved) return;
  struct SpeedCode {
    long bps;
    speed_t code;
  };
  static constexpr SpeedCode Speeds[] = {
      {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},   {200, B200},
      {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400}, {4800, B4800},
      {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
  };
  // The nearest standard speed at or below the one asked for.
  speed_t code = B50;
  for (const SpeedCode& s : Speeds)
    if (s.bps <= bps) code = s.code;
  termios t;
  if (tcgetattr(l->termiosFd, &t) != 0) return;
  cfsetispeed(&t, code);
  cfsetospeed(&t, code);
  tcsetattr(l->termiosFd, TCSANOW, &t);
}

bool LineCarrier(int port) {
  Line* l = Find(port);
  return l && l->carrier;
}

void LinePoll(int port, bool force) {
  if (Line* l = Find(port)) PollNow(*l, force);
}

LineStatus LineGetStatus(int port, bool poll) {
  Line* l = Find(port);
  if (!l) return {};
  if (poll) PollNow(*l, false);
  return {l->input.size() > l->inputPos, l->staged.empty() && l->wireSent == l->wire.size(), l->carrier};
}

size_t LineInputCount(int port) {
  Line* l = Find(port);
  return l ? l->input.size() - l->inputPos : 0;
}

int LineReadByte(int port) {
  Line* l = Find(port);
  if (!l || l->inputPos >= l->input.size()) return -1;
  const uint8_t b = uint8_t(l->input[l->inputPos++]);
  if (l->inputPos == l->input.size()) l->input.clear(), l->inputPos = 0;
  return b;
}

void LineDropInput(int port) {
  if (Line* l = Find(port)) l->input.clear(), l->inputPos = 0;
}

bool LineTakeBreak(int port) {
  Line* l = Find(port);
  if (!l || !l->breakSeen) return false;
  l->breakSeen = false;
  return true;
}

bool LineWaitInput(int port, int maxMs) {
  Line* l = Find(port);
  if (!l) return false;
  Poll(*l);
  if (LineInputCount(port) > 0) return true;
  if (!l->carrier) return false;
  Flush(*l);
  if (WaitFor(l->inFd, POLLIN, maxMs)) Poll(*l);
  return LineInputCount(port) > 0;
}

void LinePutByte(int port, uint8_t byte) {
  Line* l = Find(port);
  if (!l || !l->carrier) return;
  l->staged += char(byte);
  if (l->staged.size() >= OutputLimit) Flush(*l, OutputLimit);
}

void LineWrite(int port, const void* data, size_t size) {
  Line* l = Find(port);
  if (!l || !l->carrier) return;
  l->staged.append(static_cast<const char*>(data), size);
  if (l->staged.size() >= OutputLimit) Flush(*l, OutputLimit);
}

size_t LineOutputPending(int port) {
  Line* l = Find(port);
  return l ? l->staged.size() + (l->wire.size() - l->wireSent) : 0;
}

void LineFlush(int port) {
  if (Line* l = Find(port)) Flush(*l);
}

void LineFlushAll() {
  for (auto& [port, l] : lines) {
    if (!l.open) continue;
    Flush(l);
    // A wait follows: the next status after it reads the line whatever the clock says.
    l.lastPollUs = 0;
    l.pollCalls = 0;
  }
}

void LineDropOutput(int port) {
  // What is already encoded stays: it may hold telnet answers or half of a
  // doubled IAC, and cutting those would garble the stream.
  if (Line* l = Find(port)) l->staged.clear();
}

void LineSetStallLimit(int milliseconds) { stallLimitMs = milliseconds; }

uint64_t LineEventCount() { return events; }
