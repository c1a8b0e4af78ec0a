#include "platform/line/line.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <map>

#include "platform/line/line_internal.h"
#include "platform/platform.h"
#include "platform/process/process.h"
#include "platform/steady_clock.h"

namespace {

std::map<int, std::string> overrides;
std::map<int, Line> lines;
uint64_t events = 0;  // bumped whenever input, a break or a change of carrier arrives
bool hooksInstalled = false;
bool askTerminal = false;  // telnet lines ask the client for its window size and terminal type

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

ssize_t ReadSome(Line& l, char* buf, size_t size) {
  return l.socket ? recv(l.inFd, buf, size, MSG_DONTWAIT) : read(l.inFd, buf, size);
}

// A hang-up seen without reading: a reset, or a pipe or terminal whose
// other side has gone.
bool HungUp(const Line& l) {
  pollfd p{l.inFd, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL));
}

// Once we hold all we keep of the caller's bytes, what he sends on is read
// and dropped, as a UART whose buffer is full loses what comes in: the end
// of the connection comes only behind what he sent before it (a socket's
// orderly close), so that is how the door sees it, also after a flood. No
// faster than this, so a flood costs the door little (a TCP socket drops
// it in the system, without a copy).
constexpr uint64_t OverrunBytesPerMs = 16 * 1024;
constexpr uint64_t OverrunBurst = 1 << 20;

// Drops what waits beyond our bound, as much as the pace allows; false when
// the connection ended behind it.
bool Overrun(Line& l, uint64_t nowUs) {
  uint64_t budget = (nowUs - l.overrunAtUs) * OverrunBytesPerMs / 1000;
  if (budget > OverrunBurst) budget = OverrunBurst;
  l.overrunAtUs = nowUs;
  static char scratch[65536];
  while (budget > 0) {
    const size_t ask = budget < sizeof scratch ? size_t(budget) : sizeof scratch;
    const ssize_t n = l.tcp ? recv(l.inFd, scratch, ask, MSG_DONTWAIT | MSG_TRUNC) : ReadSome(l, scratch, ask);
    if (n > 0) {
      budget -= uint64_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      ProgramCheckTerminate();
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

void Poll(Line& l) {
  if (!l.carrier) return;
  l.lastPollUs = SteadyUs();
  char buf[4096];
  while (LineTakesInput(l)) {
    const ssize_t n = ReadSome(l, buf, sizeof buf);
    if (n > 0) {
      ++events;
      LineCodecReceive(l.codec, buf, size_t(n), l.input, l.answers);
      if (size_t(n) < sizeof buf) break;
      continue;
    }
    if (n < 0 && errno == EINTR) {
      ProgramCheckTerminate();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    LineLost(l);  // end of file, hang-up, reset
    return;
  }
  // Carrier apart from the buffer: at our bound the hang-up is still seen.
  // (While the caller leaves our telnet answers unread we read nothing from
  // him, and only a reset or a stall tells he is gone.)
  if (!LineTakesInput(l) &&
      ((LineTakesAnswers(l) && !Overrun(l, l.lastPollUs)) || HungUp(l))) {
    LineLost(l);
    return;
  }
  if (l.modemCarrier) {
    int bits = 0;
    if (ioctl(l.inFd, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CD)) LineLost(l);
  }
  if (!l.answers.empty()) LinePushOut(l);  // answers to the client's negotiation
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
    if (SteadyUs() - l.lastPollUs < 1000) return;
  }
  Poll(l);
}

// ---- opening ----

bool OpenLine(Line& l, int port) {
  const std::string setting = LineConnectionSpec(port);
  l = Line{};
  if (setting.empty()) {
    l.error = "no connection is named for COM" + std::to_string(port);
    return false;
  }
  const LineSpec spec = LineParseSpec(setting);
  if (!LineConnect(l, spec)) return false;
  const bool telnet = spec.telnet || (l.socket && !spec.raw);
  const bool utf8 = spec.utf8 || Truthy(EnvGet("HINGEWAY_UTF8"));
  l.carrier = true;
  l.open = true;
  LineCodecStart(l.codec, telnet, utf8, askTerminal, l.answers);
  if (telnet) LinePushOut(l);
  if (l.modemCarrier) Poll(l);
  return true;
}

void CloseLine(Line& l) {
  if (!l.open) return;
  // A UTF-8 caller goes back to the host in its own colours, not the door's last.
  if (l.codec.utf8 && l.carrier) l.staged += "\x1b[0m";
  LineWaitOut(l, true);
  PlatformUnwatchDescriptor(l.inFd);
  if (l.termiosSaved) {
    termios t = l.savedTermios;
    t.c_cflag &= ~tcflag_t(HUPCL);
    tcsetattr(l.termiosFd, TCSANOW, &t);
  }
  LineRestoreHostOptions(l);
  if (l.savedInFlags >= 0) fcntl(l.inFd, F_SETFL, l.savedInFlags);
  if (l.savedOutFlags >= 0) fcntl(l.outFd, F_SETFL, l.savedOutFlags);
  LineCodecEnd(l.codec);
  if (l.ownsFd) close(l.inFd);
  l.open = false;
  l.carrier = false;
}

// A line that does not tell how much it holds carries the bytes at the
// caller's speed, as his modem would: the drop file's, else the port's.
void Pace(Line& l) {
  const long bps = l.callerBps > 0 ? l.callerBps : l.portBps;
  if (l.unreportedQueue && bps > 0) l.paceBytesPerSecond = uint32_t(bps / 10);
}

void RestoreAtExit() {
  for (auto& [port, l] : lines) CloseLine(l);
}

}  // namespace

void LineNoteEvent() { ++events; }
Line* LineFind(int port) { return Find(port); }

void LineAskCallersTerminal(bool ask) { askTerminal = ask; }
void LinePollLine(Line& l) { Poll(l); }

// An empty name gives the port back to its setting.
void LineSetConnection(int port, const std::string& spec) {
  if (spec.empty())
    overrides.erase(port);
  else
    overrides[port] = spec;
}

std::string LineConnectionSpec(int port) {
  if (auto it = overrides.find(port); it != overrides.end()) return it->second;
  return EnvGet("HINGEWAY_COM" + std::to_string(port));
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
  if (!l) return;
  if (bps > 0) l->portBps = bps;
  Pace(*l);
  // A host's device keeps the speed it had (a modem's locked rate) unless
  // the setting asks the door to set it.
  if (!l->termiosSaved || !l->setsSpeed) return;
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

void LineSetCallerSpeed(int port, long bps) {
  Line* l = Find(port);
  if (!l || bps <= 0) return;
  l->callerBps = bps;
  Pace(*l);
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
  return {l->input.size() > l->inputPos, LineOwnPending(*l) == 0, l->carrier};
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
  if (!l || !l->codec.breakSeen) return false;
  l->codec.breakSeen = false;
  return true;
}

bool LineWaitInput(int port, int maxMs) {
  Line* l = Find(port);
  if (!l) return false;
  Poll(*l);
  if (LineInputCount(port) > 0) return true;
  if (!l->carrier) return false;
  LineWaitOut(*l, true);
  if (LineWaitFor(l->inFd, POLLIN, maxMs)) Poll(*l);
  return LineInputCount(port) > 0;
}

void LinePutByte(int port, uint8_t byte) {
  Line* l = Find(port);
  if (!l || !l->carrier) return;
  if (!LineHasRoom(*l)) LineWaitOut(*l, false);
  if (l->carrier) l->staged += char(byte);
}

void LineQueueByte(int port, uint8_t byte) {
  Line* l = Find(port);
  if (l && l->carrier) l->staged += char(byte);
}

bool LineHasRoom(int port) {
  Line* l = Find(port);
  return !l || !l->carrier || LineHasRoom(*l);
}

void LineWrite(int port, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  for (Line* l = Find(port); l && l->carrier && size > 0;) {
    if (!LineHasRoom(*l)) {
      LineWaitOut(*l, false);
      continue;
    }
    const size_t room = LineFlightLimit - LineOwnPending(*l) - l->systemQueue;
    const size_t n = room < size ? room : size;
    l->staged.append(bytes, n);
    bytes += n, size -= n;
  }
}

size_t LineOutputPending(int port) {
  Line* l = Find(port);
  return l ? LineOwnPending(*l) : 0;
}

void LineFlush(int port) {
  if (Line* l = Find(port)) LineWaitOut(*l, true);
}

void LineFlushAll() {
  for (auto& [port, l] : lines) {
    if (!l.open) continue;
    LineWaitOut(l, true);
    // A wait follows: the next status after it reads the line whatever the clock says.
    l.lastPollUs = 0;
    l.pollCalls = 0;
  }
}

void LineDropOutput(int port) {
  if (Line* l = Find(port)) LinePurgeOut(*l);
}

bool LineOutputWake(int port, bool held, LineWake& wake) {
  Line* l = Find(port);
  if (!l || !l->carrier || !LinePushOut(*l)) return false;
  if (LineOwnPending(*l) == 0 && !(held && !LineHasRoom(*l))) {
    LineStallStop(*l);
    return false;
  }
  return LineWaitWake(*l, held, wake);
}

uint64_t LineEventCount() { return events; }
