// The Linux connection that stands behind COM n: a serial device, a
// pseudo-terminal, a socket, or standard input and output. Chosen by the
// HINGEWAY_COM<n> setting when the port is opened:
//   /dev/ttyS0, /dev/pts/3, ...   a device, opened raw without becoming our terminal
//   stdio                         standard input and output
//   fd:<n>                        an inherited, already connected descriptor
//   tcp:<host>:<port>             connect out to a host waiting for the door
//   listen:[<address>:]<port>     wait for one caller (address 127.0.0.1 unless given)
// Which connection is the caller's is decided elsewhere (caller_placement.h),
// which names it here; a port nobody named has no connection.
// Options after a comma: ",raw" (no telnet on a socket: every byte as it
// is, but for an LF right after a CR, which belongs to the Enter, as on
// every line without telnet), ",telnet" (telnet on any kind), ",utf8" (the
// caller's terminal speaks UTF-8: CP437 output is sent
// as UTF-8 and UTF-8 input comes back as CP437), ",setspeed" (the door sets a
// device's speed from the drop file; without it the host's speed stays),
// ",auto" (the door asks the caller's terminal at start whether it speaks
// UTF-8; the kit does the asking).
// HINGEWAY_UTF8=1 turns the UTF-8 translation on for every line.
//
// A connection stays open once made (the modem keeps the call) until
// LineClose; output is buffered and pushed out before every wait of the
// door (a platform flush hook) and whenever the buffer fills. Nothing here
// blocks forever: a peer that is gone, or takes nothing for the stall limit,
// counts as carrier lost and whatever was queued for it is dropped. Input
// the door has not read is kept up to a bound; beyond it what the caller
// sends is dropped at a pace, so his hang-up is seen behind any flood.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Names the connection for a port in place of its HINGEWAY_COM<n> setting,
// in that setting's form (for example "fd:5" for a socket the host handed
// over); an empty name gives the port back to its setting.
void LineSetConnection(int port, const std::string& spec);
// The connection named for a port: the value set above, else the setting;
// empty when there is neither.
std::string LineConnectionSpec(int port);

// A connection setting: the target and the options after commas.
struct LineSpec {
  std::string target;
  bool raw = false, telnet = false, utf8 = false;
  bool setSpeed = false;  // the door sets the device's speed (else the host's speed stays)
  bool device = false;    // the target is a device path (a serial line), not stdio, fd:, tcp: or listen:
  // Why the setting cannot be right, naming the word: an option word we do
  // not know ("utf-8"), a tcp:/listen: target without a usable port or host,
  // an fd: without a number. Empty when it can.
  std::string error;
  bool autoUtf8 = false;  // ask the caller's terminal whether it speaks UTF-8
};
LineSpec LineParseSpec(const std::string& text);
// "fd:<n>" and the number, when the target is one.
bool LineDescriptorNumber(const std::string& target, long& n);
// Whether a listen: target's port could be listened on now (tried and let
// go at once), else why not.
bool LineCouldListen(const std::string& target, std::string& error);
// Opens the port's connection unless it is open already; false when it
// cannot be made (the reason is kept for LineLastError).
bool LineOpen(int port);
bool LineIsOpen(int port);
std::string LineLastError(int port);
// Pushes out what is queued (bounded), puts a terminal back as it was found,
// and closes what this process opened (an inherited descriptor or standard
// input and output are left open).
void LineClose(int port);
void LineCloseAll();

// The speed the port is set to. A real serial device takes it only when its
// setting has ",setspeed": otherwise the device keeps the speed the host gave
// it, as a locked port does. A line that does not report how much it holds
// is paced at it when no caller's speed was given (below).
void LineSetSpeed(int port, long bitsPerSecond);

// The caller's own speed, as the drop file gives it: a line that does not
// report how much it holds (a pseudo-terminal named as a device) carries the
// bytes at it, whatever speed a FOSSIL speed code or a UART divisor could
// set the port to. Without it such a line goes at the port's speed.
void LineSetCallerSpeed(int port, long bitsPerSecond);

// True while the other side is there: open, no hang-up seen, and the modem's
// carrier detect up where the device reports one.
bool LineCarrier(int port);
// Looks at the connection without waiting: takes in what has arrived and
// notices a hang-up. Unless forced, the descriptor is read at most once a
// millisecond (and the clock looked at only every few calls), so a status
// asked for every byte costs no system call; the first look after a wait of
// the door always reads it.
void LinePoll(int port, bool force = false);
// Everything a status report needs, in one look at the line: input waiting
// to be read, nothing queued that is not yet handed to the system, carrier.
// With poll set the line is looked at first, as LinePoll does unforced.
struct LineStatus {
  bool inputWaiting = false;
  bool outputEmpty = true;
  bool carrier = false;
};
LineStatus LineGetStatus(int port, bool poll);
// Bytes taken in and not yet read by the door.
size_t LineInputCount(int port);
// The oldest byte taken in, or -1 when there is none.
int LineReadByte(int port);
void LineDropInput(int port);
// A telnet BREAK received since the last call.
bool LineTakeBreak(int port);
// Waits up to maxMs for input (or a hang-up); true when input is waiting.
bool LineWaitInput(int port, int maxMs);

// Queues one byte for the caller. Output in flight beyond what the caller's
// side has taken (our queue and the system's) is kept to about 2 KiB, as a
// FOSSIL's transmit buffer: a byte that finds it full waits until there is
// room, or the line is lost or stalls. A byte for a line without carrier is
// dropped at once.
void LinePutByte(int port, uint8_t byte);
void LineWrite(int port, const void* data, size_t size);
// The same without waiting, for a sender that asked LineHasRoom first (the
// emulated UART's transmitter).
void LineQueueByte(int port, uint8_t byte);
bool LineHasRoom(int port);
// Bytes queued and not yet handed to the system.
size_t LineOutputPending(int port);
// Pushes out everything queued; returns when it is written or the line is lost.
void LineFlush(int port);
void LineFlushAll();
// Drops what is queued and not yet taken: ours (cut where the telnet stream
// stays whole) and a terminal's or device's own queue.
void LineDropOutput(int port);

// For a sender that does not wait in the line layer itself (the emulated
// UART, whose transmitter is served while the program sleeps): hands the
// system what it takes now. While something still waits for the line (bytes
// of ours the system has not taken, or, with held set, a byte held for room)
// the stall clock runs, as it does for a send that waits here, and the line
// is lost once it passes; wake then says what to sleep on until the line may
// take more. False when nothing waits (or there is no line).
struct LineWake {
  int outFd = -1;   // wake when writable
  int inFd = -1;    // wake when readable (what the caller sends is taken in meanwhile)
  int waitMs = -1;  // wake after this long at the latest (-1: no need)
};
bool LineOutputWake(int port, bool held, LineWake& wake);

// Counts arrivals of input, breaks and changes of carrier on any line, so a
// watcher can tell cheaply that nothing new has come.
uint64_t LineEventCount();

// Whether a telnet line opened from now on asks the caller's client for his
// window size and terminal type (NAWS, TTYPE), for a door that wants them
// (the library's hw_rows). Off unless asked: a door with screens of a fixed
// size sends the opening it always has.
void LineAskCallersTerminal(bool ask);

// How long a send may make no progress before the line counts as lost.
void LineSetStallLimit(int milliseconds);
