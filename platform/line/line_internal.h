// What the line layer's files share: the record of one connection and the
// ways of making one. Not for use outside platform/line*.cpp.
#pragma once
#include <termios.h>

#include <cstdint>
#include <string>

#include "platform/line/line.h"
#include "platform/line/line_codec.h"

enum class LineKind : uint8_t { Device, Stdio, Descriptor, Connect, Listen };

struct Line {
  bool open = false;
  LineKind kind = LineKind::Device;
  int inFd = -1, outFd = -1;
  bool ownsFd = false;
  bool socket = false;
  bool carrier = false;
  bool modemCarrier = false;  // the device reports carrier detect
  bool tcp = false;
  bool terminal = false;      // a terminal or serial device
  bool setsSpeed = false;     // the setting asks the door to set the device's speed
  // A device that does not report its queue (a pseudo-terminal standing in
  // for a serial line): what it holds is reckoned from the caller's speed,
  // the drop file's when it was given, else the speed the port was set to.
  bool unreportedQueue = false;
  long callerBps = 0, portBps = 0;
  uint32_t paceBytesPerSecond = 0;
  uint64_t pacedAtUs = 0;
  size_t pacedQueue = 0;  // reckoned to be in it at pacedAtUs
  // What to put back at close.
  int savedInFlags = -1, savedOutFlags = -1;
  int savedNoDelay = -1, savedNotSentLowWater = -1, savedSendBuffer = -1;  // a socket's options
  int savedPipeSize = -1;  // a pipe held to one page (its POLLOUT then means it is empty)
  bool termiosSaved = false;
  int termiosFd = -1;
  termios savedTermios{};
  LineCodec codec;
  // Output: what the door queued (as written), the encoded bytes not yet
  // taken by the system, and our answers to the caller's telnet requests
  // (kept apart, so a purge never cuts one).
  std::string staged;
  std::string wire;
  size_t wireSent = 0;
  std::string answers;
  size_t answersSent = 0;
  // What the system holds for the caller and has not handed on, as last
  // measured plus what we wrote since: never less than the truth.
  size_t systemQueue = 0;
  uint64_t written = 0;  // what the system has taken from us, in all
  // The stall clock: since when something has waited for the line to take
  // more (0: nothing waits), and how much it had handed on to the caller's
  // side when last looked at (what the system took from us less what it
  // still holds), to tell whether it has moved since. Our answers to his
  // telnet requests go into the system's queue and move nothing, so asking
  // is no way to hold the door without reading.
  uint64_t stallSinceUs = 0;
  int64_t stallCarried = 0;
  // Where the system's readiness to write says nothing about room (a pipe
  // that could not be held to one page is writable while any of it is free),
  // or said it and brought nothing, we look again after a pause that doubles
  // while nothing moves.
  bool askedOut = false;  // the last wait was for the descriptor's POLLOUT
  bool outSaysNothing = false;
  int lookAgainMs = 0;
  std::string input;
  size_t inputPos = 0;
  uint64_t lastPollUs = 0;
  uint64_t overrunAtUs = 0;  // when what waits beyond our bound was last dropped
  int pollCalls = 0;  // unforced polls asked for since the clock was last read
  std::string error;
};

// The open line of a port, or nullptr (line.cpp).
Line* LineFind(int port);

// Makes the connection the setting names and fills in the descriptors, the
// kind and what to restore; false (with l.error set) when it cannot be made.
bool LineConnect(Line& l, const LineSpec& spec);
// Puts back what LineConnect changed on the host's socket or pipe.
void LineRestoreHostOptions(Line& l);

// What the caller sent and the door has not read yet is kept up to this
// much; beyond it what he sends is lost, as a full UART loses it (line.cpp).
constexpr size_t LineInputLimit = 65536;
// Our answers to the caller's telnet requests not yet taken by the system.
// Past this we stop reading what the caller sends until he takes what we
// owe him, so no flood of requests can grow the door.
constexpr size_t LineAnswerLimit = 16384;

// ---- output (line_output.cpp) ----

// Output in flight beyond what the caller's side has taken (our own buffer
// and the system's queue) is kept to about this much, as a FOSSIL's
// transmit buffer would hold it.
constexpr size_t LineFlightLimit = 2048;

// The door's own output not yet handed to the system.
inline size_t LineOwnPending(const Line& l) {
  return l.staged.size() + (l.wire.size() - l.wireSent) + (l.answers.size() - l.answersSent);
}
// Encodes what is staged and hands the system what it takes now, without
// waiting; false when the line was lost.
bool LinePushOut(Line& l);
// True when another byte may be queued: our own and the system's queue are
// below the flight limit (measured again when the last count says no).
bool LineHasRoomMeasured(Line& l);
inline bool LineHasRoom(Line& l) {
  return LineOwnPending(l) + l.systemQueue < LineFlightLimit || LineHasRoomMeasured(l);
}
// Waits (in poll, reading what the caller sends meanwhile) until there is
// room, everything is written (untilEmpty), or the line is lost or stalls.
void LineWaitOut(Line& l, bool untilEmpty);
// Something waits for the line to take more (our own bytes the system has
// not taken, or a sender held for room): the stall clock runs on, and wake
// says what to sleep on until the line may have taken some. False once it
// has taken nothing for the stall limit: the line is then lost.
bool LineWaitWake(Line& l, bool forRoom, LineWake& wake);
// Nothing waits for the line any more: the stall clock stops.
inline void LineStallStop(Line& l) { l.stallSinceUs = 0; }
// Whether a wait should also take in what the caller sends: not while what
// we hold of it is at its bound (the rest is dropped only at the door's own
// looks, at a pace, so a flood never keeps a wait awake).
bool LineTakesInput(const Line& l);
// Whether our answers to his telnet requests are below their bound.
inline bool LineTakesAnswers(const Line& l) { return l.answers.size() - l.answersSent < LineAnswerLimit; }
// Drops the output not yet taken that can be dropped, cut where the
// telnet stream stays whole.
void LinePurgeOut(Line& l);
void LineLost(Line& l);
// Counts arrivals of input, breaks and changes of carrier (line.cpp).
void LineNoteEvent();
void LinePollLine(Line& l);

// Waits for a descriptor; false on time-out. A signal asking us to end ends us.
bool LineWaitFor(int fd, short events, int timeoutMs);
