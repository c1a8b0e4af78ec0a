#include "platform/host/host_call.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/host/host_files.h"
#include "platform/host/host_net.h"
#include "platform/host/host_spawn.h"
#include "platform/host/host_telnet.h"

namespace {

// A mark, not a hard cap: reading pauses once a queue has reached it, so the last read may carry
// the queue somewhat past it.
constexpr size_t kBufferMax = 65536;       // bytes waiting for a slow side, each way
constexpr size_t kTranscriptMax = 8 << 20;  // what the scripted caller received, kept
constexpr size_t kLogLineMax = 1024;       // a line of the door's standard error
constexpr int kGreetingMs = 2000;          // the caller's answers to the host's telnet
constexpr int kDrainMs = 2000;             // the door's last bytes after its end
constexpr int kQuietMs = 100;              // ... counted as all come when nothing more does
constexpr int kSequenceStepMs = 5000;      // between the signals of a signal hang-up
constexpr int kWakeMs = 1000;
constexpr int kRealCallerWaitMs = 10000;   // the door's end after a real caller's hang-up

// Keeps references to the setup and its profile, so both must outlive it. A descriptor of -1 is
// not open. There is no destructor: HostRunCall closes caller, and Finish closes the rest of the
// host's ends.
struct Call {
  const HostCallSetup& setup;
  const HostProfile& profile;
  HostCallValues values;
  std::vector<std::string> written;  // the drop files
  // The caller, at the host's end.
  int caller = -1;
  HostTelnet* telnet = nullptr;
  bool readsCaller = true;  // else the host only watches for his hang-up
  bool relaying = false;    // the door runs: his bytes go to it
  int readSize = 4096;
  std::string toCaller;
  bool callerGone = false;
  // What the host relays, and the door's other descriptors it keeps.
  int doorLine = -1;
  bool doorLineEnded = false;
  std::string toDoor;
  int ignored = -1;  // a pseudo-terminal nobody reads
  int server = -1;   // the port the door connects to
  int logPipe = -1;
  std::string logLine;
  // The door.
  HostChild child;
  bool ownGroup = false;  // the door leads a session (and process group) of its own
  HostExit exit;
  bool ended = false;
  int64_t startedMs = 0, endedMs = 0;
  // The hang-up.
  bool hungUp = false;
  // Times here are HostNowMs values. They mean something only once hungUp is set, and nextSignalMs
  // only for a signal sequence.
  int64_t hungUpMs = 0, nextSignalMs = 0, killMs = 0;
  int signalsSent = 0;
  bool killedByHost = false;
  // The door's last bytes.
  bool drained = false;
  int64_t drainUntilMs = 0, lastClientDataMs = 0;
  // The scripted caller.
  int client = -1;
  HostTelnet* clientTelnet = nullptr;  // none on the sysop's terminal
  std::string clientOut;
  HostScriptRun run;
  std::string transcript;
  bool stopped = false;
  int stopSignal = 0;

  Call(const HostCallSetup& s) : setup(s), profile(*s.options->profile) {}
};

void Close(int& fd) {
  // Resetting to -1 makes a second Close do nothing, so HangUp, Pump and Finish can each close
  // server without knowing who came first.
  if (fd >= 0) close(fd);
  fd = -1;
}

std::string Seconds(int64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", double(ms) / 1000.0);
  return text;
}

bool Sysop(const Call& c) { return c.profile.caller == HostCaller::Sysop; }

// The wait the script has in force, or a real caller's.
int WaitMs(const Call& c) {
  if (!c.setup.script) return kRealCallerWaitMs;
  const std::vector<HostStep>& steps = c.setup.script->steps;
  // The step still to be done sets the wait. When all are done, a closing Hangup step lends its
  // own timeout, and otherwise the script's end timeout holds.
  if (c.run.next < steps.size()) return steps[c.run.next].timeoutMs;
  if (!steps.empty() && steps.back().kind == HostStepKind::Hangup) return steps.back().timeoutMs;
  return c.setup.script->endTimeoutMs;
}

// The latest bytes, at least max / 2 of them: cut in halves, so a flood
// costs no copy per read.
void Keep(std::string& kept, std::string_view bytes, size_t max) {
  kept += bytes;
  // With the 8 MiB limit, one byte too many cuts the text to its last 4 MiB, and about 4 MiB more
  // must arrive before the next cut.
  if (kept.size() > max) kept.erase(0, kept.size() - max / 2);
}

// ---- one round of the descriptors ------------------------------------------

void LogLines(Call& c, std::string_view bytes, bool end) {
  for (char ch : bytes) {
    // A line that reaches 1024 bytes without a break is printed as a piece, and the character at
    // hand then begins the next piece. A newline ends the line and is not kept.
    if (ch == '\n' || c.logLine.size() >= kLogLineMax) {
      std::fprintf(stderr, "hingeway-host: door's standard error: %s\n", c.logLine.c_str());
      c.logLine.clear();
      if (ch == '\n') continue;
    }
    if (ch != '\r') c.logLine += ch;
  }
  // The pipe's end may leave a line without its newline. Feeding one prints it, and end is false
  // this time so the call does not repeat itself.
  if (end && !c.logLine.empty()) LogLines(c, "\n", false);
}

// What fd has now, at most size bytes; ended when it closed or failed.
std::string ReadNow(int fd, int size, bool& ended) {
  char buffer[4096];
  // The profile's read size is held between 1 and the buffer's 4096 bytes.
  const ssize_t n = HostRead(fd, buffer, size_t(std::clamp(size, 1, int(sizeof buffer))));
  // 0 and -2 end the stream. Another negative result leaves ended false and gives an empty string,
  // so the descriptor is simply polled again.
  ended = n == 0 || n == -2;
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

void ReadCaller(Call& c) {
  const std::string bytes = ReadNow(c.caller, c.readSize, c.callerGone);
  std::string data;
  // Takes the caller's bytes apart into data and telnet answers, which join toCaller. c.telnet is
  // set here because HostRunCall makes it whenever there is a caller to poll.
  HostTelnetReceive(c.telnet, bytes, data, c.toCaller);
  // Before the door, keys go to the host's own menus: nobody here.
  if (c.relaying) c.toDoor += data;
}

void ReadDoorLine(Call& c) {
  const std::string bytes = ReadNow(c.doorLine, c.readSize, c.doorLineEnded);
  // Output that comes after the caller has gone is still taken off the door's line, then dropped.
  if (!bytes.empty() && c.caller >= 0 && !c.callerGone) HostTelnetSend(c.telnet, bytes, c.toCaller);
}

void ReadClient(Call& c, int64_t now) {
  bool ended = false;
  const std::string bytes = ReadNow(c.client, 4096, ended);
  // The line closed from the door's side: on the sysop's terminal, the door
  // is ending.
  if (ended) {
    Close(c.client);
    return;
  }
  if (bytes.empty()) return;
  std::string data;
  if (c.clientTelnet) HostTelnetReceive(c.clientTelnet, bytes, data, c.clientOut);
  else data = bytes;
  // The script and the transcript get the same data, after the telnet layer has been taken off
  // where there is one.
  HostScriptReceive(c.run, data);
  Keep(c.transcript, data, kTranscriptMax);
  c.lastClientDataMs = now;
}

// Writes what waits for fd; false when fd failed.
bool Flush(int fd, std::string& pending) {
  while (!pending.empty()) {
    const ssize_t n = HostWrite(fd, pending.data(), pending.size());
    // -1 means the line takes no more for now: the rest stays in pending, and Pump asks for
    // POLLOUT until it has gone. Other negative results are failures.
    if (n == -1) return true;
    if (n < 0) return false;
    pending.erase(0, size_t(n));
  }
  return true;
}

// One round: gathers the open descriptors, waits until one is ready or untilMs comes, and serves
// those that are. It can return early with nothing done, so callers loop and look at the time
// themselves.
void Pump(Call& c, int64_t untilMs) {
  enum Tag { Caller, DoorLine, Ignored, Server, LogPipe, Door, Client, Stop };
  // There are eight tags and each is added at most once, so eight entries are enough. A new kind
  // of descriptor needs both arrays enlarged.
  pollfd fds[8];
  Tag tags[8];
  int n = 0;
  const auto add = [&](int fd, short events, Tag tag) {
    if (fd < 0) return;
    fds[n] = pollfd{fd, events, 0};
    tags[n++] = tag;
  };
  if (c.caller >= 0 && !c.callerGone) {
    short events = POLLRDHUP;
    if (c.readsCaller && c.toDoor.size() < kBufferMax) events |= POLLIN;
    if (!c.toCaller.empty()) events |= POLLOUT;
    add(c.caller, events, Caller);
  }
  // The door is read only while toCaller has room. POLLOUT is asked for only when bytes wait,
  // since a line that can be written would otherwise end every poll at once.
  if (c.doorLine >= 0 && !c.doorLineEnded)
    add(c.doorLine, short((c.toCaller.size() < kBufferMax ? POLLIN : 0) | (c.toDoor.empty() ? 0 : POLLOUT)),
        DoorLine);
  add(c.ignored, POLLIN, Ignored);
  add(c.server, POLLIN, Server);
  add(c.logPipe, POLLIN, LogPipe);
  // A pidfd turns readable when its process ends, so the door's end wakes poll just as data does.
  add(c.child.pidfd, POLLIN, Door);
  if (c.client >= 0) add(c.client, short(POLLIN | (c.clientOut.empty() ? 0 : POLLOUT)), Client);
  add(c.setup.stop, POLLIN, Stop);

  const int64_t now = HostNowMs();
  // A moment 300 ms ahead waits 300 ms, one 5000 ms ahead is cut to 1000, and one already past
  // gives 0, which only looks.
  const int timeout = int(std::clamp<int64_t>(untilMs - now, 0, kWakeMs));
  // A timeout, an interrupting signal and a failure are treated alike: nothing is served, and the
  // caller works out a new wait.
  if (poll(fds, nfds_t(n), timeout) <= 0) return;
  for (int i = 0; i < n; ++i) {
    const short r = fds[i].revents;
    if (r == 0) continue;
    const bool in = r & POLLIN, out = r & POLLOUT, broken = r & (POLLHUP | POLLERR);
    switch (tags[i]) {
      case Caller:
        // Input goes before the hang-up: when both are reported, what he sent last is read first,
        // and callerGone follows once ReadNow meets the end.
        if (c.readsCaller && in) ReadCaller(c);
        else if (r & (POLLRDHUP | POLLHUP | POLLERR)) c.callerGone = true;
        if (!c.callerGone && out && !Flush(c.caller, c.toCaller)) c.callerGone = true;
        break;
      case DoorLine:
        // The same order for the door: its last output is read before the line counts as ended.
        if (in) ReadDoorLine(c);
        else if (broken) c.doorLineEnded = true;
        if (!c.doorLineEnded && out && !Flush(c.doorLine, c.toDoor)) c.doorLineEnded = true;
        break;
      case Ignored: {
        bool ended = false;
        // The bytes are thrown away. Reading them keeps the terminal's buffer from filling up and
        // blocking a door that writes to it.
        ReadNow(c.ignored, 4096, ended);
        if (ended) Close(c.ignored);
        break;
      }
      case Server:
        // The first connection is the door's; the port is not offered again.
        if ((c.doorLine = HostAccept(c.server)) >= 0) Close(c.server);
        break;
      case LogPipe: {
        bool ended = false;
        LogLines(c, ReadNow(c.logPipe, 4096, ended), ended);
        if (ended) Close(c.logPipe);
        break;
      }
      case Door:
        if (HostReap(c.child, c.exit)) {
          c.ended = true;
          // The quiet time is counted from the door's end at the earliest, even if the client had
          // long received nothing. Drain may then take up to 2000 ms.
          c.endedMs = c.lastClientDataMs = HostNowMs();
          c.drainUntilMs = c.endedMs + kDrainMs;
        }
        break;
      case Client:
        // A broken line is read as well: the read takes what is left and then finds the end, where
        // ReadClient closes it. That is why client is tested again before the flush.
        if (in || broken) ReadClient(c, now);
        if (c.client >= 0 && out && !Flush(c.client, c.clientOut)) Close(c.client);
        break;
      case Stop:
        if (const int sig = HostStopSignalRead(c.setup.stop); sig != 0) {
          c.stopped = true;
          c.stopSignal = sig;
        }
        break;
    }
  }
}

// ---- the hang-up ------------------------------------------------------------

void ClientHangsUp(Call& c) {
  if (c.client < 0) return;
  Flush(c.client, c.clientOut);  // once: keys still in flight are lost, as on a real line
  Close(c.client);
  // The sysop has no connection whose other end would report the close, so his leaving is noted
  // here for Play to act on.
  if (Sysop(c)) c.callerGone = true;
}

void HangUp(Call& c, int64_t now) {
  // Runs once per call: a second pass would move killMs further away and send the first signal
  // again.
  if (c.hungUp) return;
  c.hungUp = true;
  c.hungUpMs = now;
  ClientHangsUp(c);
  Close(c.caller);
  c.callerGone = true;
  int sequenceMs = 0;
  switch (c.profile.hangup) {
    case HostHangup::CloseTerminal:
      // The sysop's own terminal is not ours to close: the door is asked to end.
      if (Sysop(c) && !c.setup.script) HostSignalDoor(c.child, HostSignal::Terminate, false);
      // When this is the master of the door's controlling terminal, closing it is the hang-up
      // itself: the kernel sends SIGHUP to the session leader.
      if (c.profile.caller != HostCaller::Sysop) Close(c.doorLine);
      break;
    case HostHangup::CloseRelay:
      Close(c.doorLine);
      Close(c.ignored);
      Close(c.server);
      break;
    case HostHangup::Nothing:
      break;
    case HostHangup::SignalSequence:
      HostSignalDoor(c.child, HostSignal::Hangup, false);
      c.signalsSent = 1;
      c.nextSignalMs = now + kSequenceStepMs;
      // The second and third signals follow 5000 and 10000 ms after the first, so the final wait
      // starts counting only after them.
      sequenceMs = 2 * kSequenceStepMs;
      break;
  }
  // For a real caller the kill is due 10000 ms after the hang-up, or 20000 ms with a signal
  // sequence. Watch carries it out if the door has not ended by then.
  c.killMs = now + sequenceMs + WaitMs(c);
}

void Watch(Call& c, int64_t now) {
  if (!c.hungUp || c.ended) return;
  // HangUp has sent the first signal. A count of 1 makes this one Terminate, 2 makes it Kill, and
  // at 3 the sequence is over.
  if (c.profile.hangup == HostHangup::SignalSequence && c.signalsSent < 3 && now >= c.nextSignalMs) {
    HostSignalDoor(c.child, c.signalsSent == 1 ? HostSignal::Terminate : HostSignal::Kill, false);
    ++c.signalsSent;
    c.nextSignalMs = now + kSequenceStepMs;
  }
  if (!c.killedByHost && now >= c.killMs) {
    // This kill passes ownGroup, so it can reach the door's whole process group, where the
    // sequence above passes false.
    HostSignalDoor(c.child, HostSignal::Kill, c.ownGroup);
    c.killedByHost = true;
    // The script is told the time that was allowed, from the hang-up to killMs, not the slightly
    // longer time that passed.
    if (c.setup.script) HostScriptHangupOverdue(c.run, int(c.killMs - c.hungUpMs));
  }
}

// ---- the node and the door ------------------------------------------------

bool LayOut(Call& c, std::string& error) {
  const HostOptions& o = *c.setup.options;
  HostCallValues& v = c.values;
  // The order matters: the node directory is worked out from v with its root set, and the drop
  // file's path from that directory.
  v.root = c.setup.root;
  v.dropDirectory = HostNodeDirectory(c.profile, v);
  const HostDropLayout* drop = HostFindDrop(c.profile, o.drop);
  v.dropFile = v.dropDirectory + "/" + HostDropFileName(*drop, v);
  // Checked before the first directory is made, so a refused call creates nothing here.
  if (!HostCheckCall(c.profile, o.drop, v, error)) return false;
  if (!HostMakeDirectories(v.dropDirectory, error)) return false;
  // The directories the host names in the environment are there too.
  for (const HostVariable& var : c.profile.environment) {
    std::string value(var.value);
    // For "{root}/temp/" the substr takes 5 characters from position 6, "/temp", to follow the
    // root. A value without the closing slash is not taken for a directory.
    if (value.starts_with("{root}/") && value.ends_with("/") &&
        !HostMakeDirectories(v.root + value.substr(6, value.size() - 7), error))
      return false;
  }
  for (const HostDropLayout* d : HostDropsWritten(c.profile, o.drop)) {
    const std::string path = v.dropDirectory + "/" + HostDropFileName(*d, v);
    if (!HostWriteFile(path, HostDropFileText(*d, v), error)) return false;
    // Noted as soon as it is written, so Finish can remove the earlier files even when a later one
    // fails.
    c.written.push_back(path);
  }
  return true;
}

std::string Words(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& a : argv) text += (text.empty() ? "" : " ") + HostShellQuote(a);
  return text;
}

bool Start(Call& c, std::string& started, std::string& error) {
  const HostProfile& p = c.profile;
  const HostOptions& o = *c.setup.options;
  HostSpawn spawn;
  HostPty pty;
  int devNull = -1, logWrite = -1, pairDoorEnd = -1;
  // Closes the ends that belong to the door, after a failure and after the spawn alike. If the
  // host kept its copies open, it would not see the lines end when the door closes its own. The
  // host's ends are in Call and stay open for Finish.
  const auto cleanup = [&] {
    Close(pty.slave);
    Close(devNull);
    Close(logWrite);
    Close(pairDoorEnd);
  };
  // A door reached over a port still gets a terminal, which the host only empties, and a scripted
  // sysop needs one for the script to type at.
  const bool terminal = HostMakesTerminal(p) || p.caller == HostCaller::TcpServer ||
                        (p.caller == HostCaller::Sysop && c.setup.script);
  if (terminal && !HostOpenPty(p.termios, c.values.columns, c.values.rows, pty, error)) return false;
  switch (p.caller) {
    case HostCaller::CallersTerminal:
    case HostCaller::RelayAndSocket:
      c.doorLine = pty.master;
      break;
    case HostCaller::TcpServer:
      c.ignored = pty.master;
      break;
    case HostCaller::LoopbackPair:
      if (!HostLoopbackPair(c.doorLine, pairDoorEnd, error)) {
        cleanup();
        return false;
      }
      spawn.extraSource = pairDoorEnd;
      break;
    case HostCaller::Socket:
      break;
    case HostCaller::Sysop:
      c.client = pty.master;  // the script plays the sysop at it
      break;
  }
  // These doors get the caller's connection itself. The host keeps its own descriptor of it,
  // outside cleanup, to notice his hang-up.
  if (p.caller == HostCaller::Socket || p.caller == HostCaller::RelayAndSocket) spawn.extraSource = c.caller;
  spawn.extraTarget = p.socketDescriptor;
  // A script plays the sysop on a pseudo-terminal standing for our own.
  const int own = p.caller == HostCaller::Sysop ? pty.slave : -1;
  const HostStream streams[] = {p.in, p.out, p.err};
  for (int fd = 0; fd < 3; ++fd) {
    switch (streams[fd]) {
      case HostStream::Terminal: spawn.stdio[fd] = pty.slave; break;
      case HostStream::HostOwn: spawn.stdio[fd] = own; break;
      case HostStream::DevNull:
        // Opened at the first stream that needs it and shared by the others.
        if (devNull < 0) devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
        spawn.stdio[fd] = devNull;
        break;
      case HostStream::LogPipe: {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) {
          error = "cannot make the door's log pipe";
          cleanup();
          return false;
        }
        c.logPipe = ends[0];
        logWrite = ends[1];
        // Only the host's end is non-blocking, so Pump cannot get stuck on it while the door's
        // writes behave as usual.
        fcntl(c.logPipe, F_SETFL, O_NONBLOCK);
        spawn.stdio[fd] = logWrite;
        break;
      }
    }
  }
  if (pty.slave >= 0 && (p.sessionLeader || p.caller == HostCaller::Sysop)) spawn.controllingTerminal = pty.slave;
  std::vector<std::string> command;
  if (!HostExpandCommand(o.command, c.values, command, error)) {
    cleanup();
    return false;
  }
  if (p.start == HostStart::Exec) spawn.argv = command;
  else spawn.argv = {"/bin/sh", "-c", HostShellLine(command, c.values.node, p.socketDescriptor)};
  spawn.environment = HostEnvironment(p, o.drop, c.values);
  // Set before the spawn, so the result names the command even when starting it fails.
  started = Words(spawn.argv);
  const bool ok = HostSpawnDoor(spawn, c.child, error);
  cleanup();
  // A process can take a controlling terminal only as leader of its own session, and so it leads a
  // process group that can be signalled as a whole.
  c.ownGroup = spawn.controllingTerminal >= 0;
  c.startedMs = HostNowMs();
  if (ok) {
    std::printf("hingeway-host: the door starts: %s\n", started.c_str());
    // Standard output is buffered when it goes to a pipe or file, and without the flush this line
    // could appear long after the door started.
    std::fflush(stdout);
  }
  return ok;
}

std::string Ending(const Call& c) {
  const std::string how = c.exit.exited ? "exit code " + std::to_string(c.exit.code)
                                        : "ended by " + HostSignalName(c.exit.signal);
  // Tested first, because a killed door also ended after the hang-up and would fit the next case.
  // The exit must have been reaped, which Play sees to before it returns.
  if (c.killedByHost)
    return "the door was still running " + Seconds(c.killMs - c.hungUpMs) +
           " after the hang-up: hingeway-host killed it (" + how + ")";
  // A hang-up at 4000 ms and an end at 5500 ms give "1.50 s after the hang-up".
  if (c.hungUp && c.hungUpMs <= c.endedMs)
    return "the door ended " + Seconds(c.endedMs - c.hungUpMs) + " after the hang-up: " + how;
  return "the door ended on its own after " + Seconds(c.endedMs - c.startedMs) + ": " + how;
}

// ---- the call's phases -------------------------------------------------------

// The host's telnet greeting, answered before the door starts (a host's
// menus come first on a real board).
void Greet(Call& c) {
  HostTelnetGreet(c.telnet, c.toCaller);
  // A caller who does not answer telnet delays the door by 2000 ms at most.
  const int64_t until = HostNowMs() + kGreetingMs;
  while (!HostTelnetSettled(c.telnet) && !c.callerGone && !c.stopped && HostNowMs() < until) Pump(c, until);
}

void StepScript(Call& c, int64_t now, bool doorDone, int64_t& until) {
  for (;;) {
    // Sends and hang-ups take effect at once and ask for the next action, so one call may run
    // several steps. It returns when the script must wait or is done.
    const HostAction a = HostScriptNext(c.run, now, doorDone);
    switch (a.kind) {
      case HostActionKind::Send:
        if (c.clientTelnet) HostTelnetSend(c.clientTelnet, a.text, c.clientOut);
        else c.clientOut += a.text;
        // Tried at once instead of at the next poll. What does not fit stays in clientOut for
        // Pump.
        if (c.client >= 0) Flush(c.client, c.clientOut);
        continue;
      case HostActionKind::Hangup:
        ClientHangsUp(c);
        continue;
      case HostActionKind::Wait:
        // Shortens the coming poll so that it wakes when the step's time runs out.
        until = std::min(until, a.deadlineMs);
        return;
      case HostActionKind::Done:
        return;
    }
  }
}

void Drain(Call& c, int64_t now, int64_t& until) {
  const bool lineDone = c.doorLine < 0 || c.doorLineEnded;
  const bool flushed = c.toCaller.empty() || c.callerGone || c.caller < 0;
  const bool quiet = c.client < 0 || now - c.lastClientDataMs >= kQuietMs;
  // All three must hold: no more from the door, nothing left for the caller, and 100 ms without
  // data at the client. With an end at 10000 ms and last data at 10040, that is 10140 at the
  // earliest. At 12000 the drain ends regardless.
  if ((lineDone && flushed && quiet) || now >= c.drainUntilMs) {
    c.drained = true;
    return;
  }
  // Sleeps until time alone can change the answer. The other two conditions change through a
  // descriptor, which wakes poll anyway.
  until = std::min(until, quiet ? c.drainUntilMs : c.lastClientDataMs + kQuietMs);
}

void Play(Call& c) {
  c.relaying = true;
  // When the door reads the caller's connection itself, bytes read here would be lost to it.
  c.readsCaller = HostRelays(c.profile);
  c.readSize = c.profile.relayRead;
  if (c.setup.script) HostScriptStart(c.run, *c.setup.script, HostNowMs());
  for (;;) {
    const int64_t now = HostNowMs();
    int64_t until = now + kWakeMs;
    // Comes before doorDone is worked out, so a drain that completes now counts in this same turn.
    if (c.ended && !c.drained) Drain(c, now, until);
    const bool doorDone = c.ended && c.drained;
    const bool scripted = c.setup.script != nullptr;
    if (scripted && c.stopped)
      HostScriptFail(c.run, "hingeway-host was stopped (" + HostSignalName(c.stopSignal) + ")");
    if (scripted && c.run.state == HostScriptState::Running) StepScript(c, now, doorDone, until);
    const bool leaving = (scripted && c.run.state != HostScriptState::Running) || c.stopped || c.callerGone;
    // Only a door still running is hung up on. If it ended first, the caller stays connected and
    // can be told how.
    if (leaving && !c.ended && !c.hungUp) HangUp(c, now);
    // With a script both must be over: the door may end while steps are still to be judged against
    // what it sent.
    if (doorDone && (!scripted || c.run.state != HostScriptState::Running)) return;
    Watch(c, now);
    if (c.hungUp && !c.ended) {
      const bool signalling = c.profile.hangup == HostHangup::SignalSequence && c.signalsSent < 3;
      // Wakes for the next signal or the kill, whichever is sooner. After the third signal only
      // the kill is left.
      until = std::min(until, signalling ? std::min(c.nextSignalMs, c.killMs) : c.killMs);
    }
    Pump(c, until);
  }
}

void Finish(Call& c) {
  if (c.child.pid > 0) {
    HostSignalDoor(c.child, HostSignal::Kill, c.ownGroup);
    // The drop files are removed only after the door has been reaped, when it can no longer use
    // them. The poll wakes at least once a second to try again.
    while (!HostReap(c.child, c.exit)) {
      pollfd p{c.child.pidfd, POLLIN, 0};
      poll(&p, 1, kWakeMs);
    }
  }
  if (c.profile.removesDrops)
    for (const std::string& path : c.written) HostRemoveFile(path);
  Close(c.doorLine);
  Close(c.ignored);
  Close(c.server);
  Close(c.logPipe);
  Close(c.client);
  HostTelnetFree(c.telnet);
  HostTelnetFree(c.clientTelnet);
  c.telnet = c.clientTelnet = nullptr;
}

}  // namespace

HostCallResult HostRunCall(const HostCallSetup& setup) {
  HostCallResult result;
  Call c(setup);
  const HostOptions& o = *setup.options;
  c.caller = setup.caller;
  c.client = setup.client;
  if (c.caller >= 0) c.telnet = HostTelnetNew(HostTelnetRole::Host);
  // A scripted sysop's client is opened later, by Start, so no telnet is made for it here and its
  // bytes pass as they are.
  if (c.client >= 0) c.clientTelnet = HostTelnetNew(HostTelnetRole::Caller);
  c.values.node = o.node;
  c.values.name = o.user;
  c.values.alias = o.alias;
  c.values.columns = c.profile.columns;
  c.values.rows = c.profile.rows;
  c.values.socket = c.profile.socketDescriptor;
  c.values.minutes = c.profile.minutes;
  c.values.startSeconds = HostUnixSeconds();
  c.values.date = HostLocalDateNow();
  if (c.caller >= 0) {
    Greet(c);
    // Asked after the greeting, when the caller has had time to send his window size, and before
    // LayOut and Start use columns and rows.
    if (c.profile.callerSize) HostTelnetWindow(c.telnet, c.values.columns, c.values.rows);
  }
  if (c.profile.caller == HostCaller::TcpServer) {
    // Port 0 lets the system choose a free one. It must be in values before LayOut and Start,
    // which build the drop files and the command from them.
    c.server = HostListen("127.0.0.1", 0, c.values.port, result.error);
    if (c.server < 0) result.setupFailed = true;
  }
  if (c.stopped) {
    result.stopped = true;
    result.setupFailed = true;
    result.error = "stopped before the door started";
  } else if (c.callerGone) {
    result.setupFailed = true;
    result.callerLeft = true;
    result.error = "the caller hung up before the door started";
  }
  if (!result.setupFailed &&
      (!LayOut(c, result.error) || !Start(c, result.started, result.error)))
    result.setupFailed = true;
  if (!result.setupFailed) {
    Play(c);
    result.scriptHeld = setup.script && c.run.state == HostScriptState::Held;
    result.failure = c.run.failure;
    result.failedAtStep = c.run.failedAtStep;
    result.ending = Ending(c);
    result.stopped = c.stopped;
    // A real caller still on line is told, and the host hangs up.
    if (!setup.script && c.caller >= 0 && !c.callerGone) {
      std::string note;
      HostTelnetSend(c.telnet, "\r\n[hingeway-host: " + result.ending + "]\r\n", note);
      // One try: what the line does not take at once is dropped, so a stalled caller cannot hold
      // up the end.
      Flush(c.caller, note);
    }
  }
  Close(c.caller);
  Finish(c);
  result.received = std::move(c.transcript);
  return result;
}
