// The door's output on its way to the caller: encoded in blocks, handed to
// the system as it takes it, and never more than about a FOSSIL buffer's
// worth in flight, so the caller's stop keys stop the output at once.
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/line/line.h"
#include "platform/line/line_internal.h"
#include "platform/process/process.h"
#include "platform/steady_clock.h"

namespace {

int stallLimitMs = 60000;
// Once a signal has asked the door to end, a caller who takes nothing is
// given this long to take what is left, not the whole stall limit.
constexpr int EndingStallLimitMs = 1500;

int StallLimitMs() {
  return ProgramEndingOnSignal() && stallLimitMs > EndingStallLimitMs ? EndingStallLimitMs : stallLimitMs;
}

// How soon to look again at a line whose readiness to write tells nothing
// about room: from a few milliseconds, doubling while nothing moves.
constexpr int FirstLookMs = 2, LastLookMs = 1000;
// A line paced at the caller's speed is looked at again once his speed has
// made room for this much more, as a modem's buffer would.
constexpr size_t PacedRoom = 256;

ssize_t WriteSome(Line& l, const char* buf, size_t size) {
  return l.socket ? send(l.outFd, buf, size, MSG_DONTWAIT | MSG_NOSIGNAL) : write(l.outFd, buf, size);
}

// What the system holds for the caller and has not handed on: a socket's
// bytes not yet sent (TCP) or not yet read (a local socket), a terminal's
// or a pipe's queue. A pseudo-terminal does not tell (it reports nothing):
// named as a device, it stands for a serial line, and what it holds is
// reckoned from the caller's speed.
size_t MeasureSystemQueue(Line& l) {
  if (l.unreportedQueue) {
    if (l.paceBytesPerSecond == 0) return 0;
    const uint64_t now = SteadyUs();
    const uint64_t carried = (now - l.pacedAtUs) * l.paceBytesPerSecond / 1000000u;
    l.pacedQueue = carried >= l.pacedQueue ? 0 : l.pacedQueue - size_t(carried);
    l.pacedAtUs = now;
    return l.pacedQueue;
  }
  int n = 0;
  int request = FIONREAD;
  if (l.socket)
    request = l.tcp ? SIOCOUTQNSD : SIOCOUTQ;
  else if (l.terminal)
    request = TIOCOUTQ;
  if (ioctl(l.outFd, request, &n) != 0) n = 0;
  return n > 0 ? size_t(n) : 0;
}

// A point in the encoded data where an answer may go in, and where a purge
// may cut: not between the two bytes of a doubled 255, not inside a UTF-8
// character.
bool SafePoint(const Line& l, size_t at) {
  if (at == 0 || at >= l.wire.size()) return true;
  if (l.codec.utf8 && (uint8_t(l.wire[at]) & 0xC0) == 0x80) return false;
  if (!l.codec.tn) return true;
  size_t iacs = 0;
  while (iacs < at && uint8_t(l.wire[at - 1 - iacs]) == 0xFF) ++iacs;
  return iacs % 2 == 0;
}

void Encode(Line& l) {
  if (l.staged.empty()) return;
  if (l.wireSent > 0) l.wire.erase(0, l.wireSent), l.wireSent = 0;
  LineCodecSend(l.codec, l.staged.data(), l.staged.size(), l.wire);
  l.staged.clear();
}

// Writes from one buffer; false when the line was lost. Stops at EAGAIN.
bool WriteFrom(Line& l, const std::string& data, size_t& sent, size_t upTo) {
  while (sent < upTo) {
    const ssize_t n = WriteSome(l, data.data() + sent, upTo - sent);
    if (n > 0) {
      sent += size_t(n);
      l.written += size_t(n);
      l.systemQueue += size_t(n);
      if (l.unreportedQueue) {
        MeasureSystemQueue(l);
        l.pacedQueue += size_t(n);
      }
      continue;
    }
    if (n < 0 && errno == EINTR) {
      ProgramCheckTerminate();
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    LineLost(l);
    return false;
  }
  return true;
}

}  // namespace

void LineLost(Line& l) {
  if (l.carrier) LineNoteEvent();
  l.carrier = false;
  l.staged.clear();
  l.wire.clear();
  l.wireSent = 0;
  l.answers.clear();
  l.answersSent = 0;
}

bool LinePushOut(Line& l) {
  if (!l.carrier) return false;
  Encode(l);
  for (;;) {
    // An answer once begun is finished first; a new one waits for a point
    // where the data may be broken.
    if (l.answersSent < l.answers.size() && (l.answersSent > 0 || SafePoint(l, l.wireSent))) {
      if (!WriteFrom(l, l.answers, l.answersSent, l.answers.size())) return false;
      if (l.answersSent < l.answers.size()) return true;
      l.answers.clear();
      l.answersSent = 0;
      continue;
    }
    const size_t before = l.wireSent;
    // With an answer waiting, the data goes only up to the next safe point.
    size_t upTo = l.wire.size();
    if (!l.answers.empty())
      for (upTo = l.wireSent + 1; upTo < l.wire.size() && !SafePoint(l, upTo); ++upTo) {
      }
    if (!WriteFrom(l, l.wire, l.wireSent, upTo)) return false;
    if (l.wireSent == l.wire.size()) l.wire.clear(), l.wireSent = 0;
    if (l.wireSent == before || l.answers.empty()) return true;
  }
}

bool LineHasRoomMeasured(Line& l) {
  LinePushOut(l);
  l.systemQueue = MeasureSystemQueue(l);
  return LineOwnPending(l) + l.systemQueue < LineFlightLimit;
}

bool LineTakesInput(const Line& l) {
  return l.input.size() - l.inputPos < LineInputLimit && LineTakesAnswers(l);
}

bool LineWaitWake(Line& l, bool forRoom, LineWake& wake) {
  l.systemQueue = MeasureSystemQueue(l);
  const uint64_t now = SteadyUs();
  // Moved: the caller's side took some of what the system held for it.
  const int64_t carried = int64_t(l.written) - int64_t(l.systemQueue);
  const bool moved = l.stallSinceUs == 0 || carried > l.stallCarried;
  l.stallCarried = carried;
  if (moved) {
    l.stallSinceUs = now;
    l.outSaysNothing = false;
    l.lookAgainMs = FirstLookMs;
  } else if (l.askedOut) {
    l.outSaysNothing = true;  // woken, and nothing moved: its POLLOUT tells us nothing
  }
  const int64_t leftMs = int64_t(StallLimitMs()) - int64_t((now - l.stallSinceUs) / 1000);
  if (leftMs <= 0) {  // the peer takes nothing: treat it as gone
    LineLost(l);
    return false;
  }
  wake = LineWake{};
  wake.waitMs = int(leftMs);
  if (LineTakesInput(l)) wake.inFd = l.inFd;
  // The system says when it takes more of what it refused; and, for a
  // socket (the low marks set at open), a terminal (its wake-up mark) or a
  // pipe held to one page, when its own queue is down to our limit.
  const size_t own = LineOwnPending(l);
  const bool paced = l.unreportedQueue && l.paceBytesPerSecond > 0;
  const bool outTellsRoom = l.socket || l.terminal || l.savedPipeSize > 0;
  l.askedOut = !l.outSaysNothing && (own > 0 || (!paced && outTellsRoom));
  if (l.askedOut) {
    wake.outFd = l.outFd;
    return true;
  }
  int ms;
  if (paced && forRoom) {
    // Until the caller's speed has carried away enough to make some room.
    const size_t held = own + l.systemQueue + PacedRoom;
    ms = held > LineFlightLimit ? int((held - LineFlightLimit) * 1000 / l.paceBytesPerSecond) + 1 : 1;
  } else {
    ms = l.lookAgainMs;
    l.lookAgainMs = ms * 2 < LastLookMs ? ms * 2 : LastLookMs;
  }
  if (ms < wake.waitMs) wake.waitMs = ms;
  return true;
}

void LineWaitOut(Line& l, bool untilEmpty) {
  while (l.carrier) {
    ProgramCheckTerminate();
    if (!LinePushOut(l)) return;
    if (untilEmpty ? LineOwnPending(l) == 0 : LineHasRoom(l)) {
      LineStallStop(l);
      return;
    }
    LineWake wake;
    if (!LineWaitWake(l, !untilEmpty, wake)) return;
    pollfd p[2];
    nfds_t n = 0;
    if (wake.outFd >= 0) p[n++] = {wake.outFd, POLLOUT, 0};
    if (wake.inFd >= 0) p[n++] = {wake.inFd, POLLIN, 0};
    if (ProgramPoll(p, n, wake.waitMs) <= 0) continue;
    for (nfds_t i = 0; i < n; ++i) {
      if (p[i].fd == wake.outFd && p[i].events == POLLOUT && (p[i].revents & (POLLERR | POLLHUP | POLLNVAL)) &&
          !(p[i].revents & POLLOUT)) {
        LineLost(l);
        return;
      }
      if (p[i].events == POLLIN && p[i].revents) LinePollLine(l);
    }
  }
}

void LinePurgeOut(Line& l) {
  l.staged.clear();
  size_t cut = l.wireSent;
  while (!SafePoint(l, cut)) ++cut;
  l.wire.resize(cut);
  if (l.terminal) tcflush(l.outFd, TCOFLUSH);
  l.systemQueue = MeasureSystemQueue(l);
}

void LineSetStallLimit(int milliseconds) { stallLimitMs = milliseconds; }
