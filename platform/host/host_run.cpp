/*
 * Runs a door in the way the options ask for and turns the outcome into an exit code. HostRun
 * checks the script, prepares the root directory and makes the stop descriptor, in that order,
 * then passes them to RunScript, to Listen, or straight to one HostRunCall for a local door. A
 * script wins over listening when both are given. Once one of these returns, HostRun closes the
 * stop descriptor and removes the directory if it was a scratch one.
 */
#include "platform/host/host_run.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include "platform/host/host_call.h"
#include "platform/host/host_files.h"
#include "platform/host/host_net.h"
#include "platform/host/host_spawn.h"

namespace {

constexpr size_t kScriptMax = 1 << 20;
// The message in Listen spells out the 15 minutes, so the two change together.
constexpr int kListenWaitMs = 15 * 60 * 1000;  // nobody calling for this long ends the listening
constexpr int kConnectWaitMs = 5000;

// Flushed at once, since output to a pipe or file would otherwise sit in stdio's buffer while a
// call runs.
void Say(const std::string& text) {
  std::printf("hingeway-host: %s\n", text.c_str());
  std::fflush(stdout);
}

int SetupError(const std::string& text) {
  std::fprintf(stderr, "hingeway-host: %s\n", text.c_str());
  return 2;
}

// The scripted caller on a connection of its own to the host.
int RunScript(const HostOptions& o, const std::string& root, const HostScript& script, int stop) {
  // The two -1 are the host's end of the connection and then the script's end. A Sysop profile
  // keeps both at -1, as its door is reached without a connection.
  HostCallSetup setup{&o, root, &script, -1, -1, stop};
  if (o.profile->caller != HostCaller::Sysop) {
    std::string error;
    int port = 0;
    const int listener = HostListen("127.0.0.1", 0, port, error);
    if (listener < 0) return SetupError(error);
    setup.client = HostConnectLoopback(port, error);
    pollfd p{listener, POLLIN, 0};
    if (setup.client >= 0 && poll(&p, 1, kConnectWaitMs) == 1) setup.caller = HostAccept(listener);
    close(listener);
    // Still -1 when the connect failed, nobody arrived in time or the accept failed; the script's
    // end may be open by then.
    if (setup.caller < 0) {
      if (setup.client >= 0) close(setup.client);
      return SetupError("the scripted caller could not connect: " + error);
    }
  }
  const HostCallResult r = HostRunCall(setup);
  if (r.setupFailed) return SetupError(r.error);
  Say(r.ending);
  std::string keptAt, error;
  // A file named in the options is written whether the script held or not; a scratch file is made
  // only for a failed script. Trouble saving is reported but leaves the exit code to the script.
  if (!o.received.empty()) {
    if (HostWriteFile(o.received, r.received, error)) keptAt = o.received;
    else Say(error);
  } else if (!r.scriptHeld && !HostWriteScratchFile("hingeway-host-received", r.received, keptAt, error)) {
    Say(error);
  }
  if (r.scriptHeld) {
    Say("the script held");
    return 0;
  }
  Say(std::string("the script failed") + (r.failedAtStep ? " at " : ": ") + r.failure);
  Say(std::string("under ") + o.profile->name + ": " + o.profile->summary + " (--list --verbose says more)");
  if (!keptAt.empty()) Say("what the caller received is in " + keptAt);
  return 1;
}

// Takes one call at a time; further callers wait in the listener's queue. Returns 0 when stopped
// or when nobody calls, 2 when the door cannot start.
int Listen(const HostOptions& o, const std::string& root, int stop) {
  std::string error;
  int port = 0;
  const int listener = HostListen(o.listenHost, o.listenPort, port, error);
  if (listener < 0) return SetupError(error);
  const std::string where = o.listenHost + " port " + std::to_string(port);
  Say("waiting for a call on " + where + " (Ctrl-C to stop)...");
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {stop, POLLIN, 0}};
    // The wait starts afresh on each pass, so the time a call took does not count towards it.
    const int ready = poll(fds, 2, kListenWaitMs);
    if (ready == 0) {
      Say("nobody called within 15 minutes; hingeway-host ends");
      break;
    }
    // Looked at before the listener, so a stop request wins over a caller who arrives at the same
    // moment.
    if (fds[1].revents & POLLIN) {
      Say("stopped (" + HostSignalName(HostStopSignalRead(stop)) + ")");
      break;
    }
    // An interrupted poll also gets here, with revents still 0; the listener does not block, so
    // with nobody waiting this is -1 and the loop polls again.
    const int caller = HostAccept(listener);
    if (caller < 0) continue;
    Say("a call from " + HostPeerName(caller));
    const HostCallResult r = HostRunCall(HostCallSetup{&o, root, nullptr, caller, -1, stop});
    if (r.setupFailed) {
      Say(r.error);
      if (r.stopped) break;
      // A door that cannot start at all will not start for the next caller either.
      if (!r.callerLeft) {
        close(listener);
        return 2;
      }
    } else {
      Say(r.ending);
      if (r.stopped) break;
    }
    Say("waiting for the next call on " + where + " (Ctrl-C to stop)...");
  }
  close(listener);
  return 0;
}

}  // namespace

int HostRun(const HostOptions& o) {
  HostScript script;
  // Done before any directory is made, so a script that cannot be read or parsed leaves nothing
  // behind.
  if (!o.script.empty()) {
    std::string text, error;
    if (!HostReadFile(o.script, kScriptMax, text, error)) return SetupError(error);
    if (!HostParseScript(text, script, error)) return SetupError("script " + o.script + ": " + error);
  }
  std::string root = o.root, error;
  // Remembered because root is filled in below, and only a directory made here may be removed at
  // the end.
  const bool scratch = root.empty();
  if (scratch ? !HostMakeScratchDirectory(root, error) : !HostMakeDirectories(root, error))
    return SetupError(error);
  root = HostAbsolutePath(root);
  // The local door shares hingeway-host's terminal: Ctrl-C there is the door's.
  const bool sharesTerminal = o.profile->caller == HostCaller::Sysop && o.script.empty();
  // Made before a door starts: from here on a stop request waits in the descriptor instead of
  // ending the process.
  const int stop = HostStopSignals(!sharesTerminal);
  Say(std::string(o.profile->name) + ": " + o.profile->host + ", node " + std::to_string(o.node) + ", " +
      std::string(HostDropKindName(o.drop)));
  int code = 0;
  if (!o.script.empty()) {
    code = RunScript(o, root, script, stop);
  } else if (o.listen) {
    code = Listen(o, root, stop);
  } else {
    const HostCallResult r = HostRunCall(HostCallSetup{&o, root, nullptr, -1, -1, stop});
    // A call that ran gives 0 however it ended; the comma prints the ending and yields that 0.
    code = r.setupFailed ? SetupError(r.error) : (Say(r.ending), 0);
  }
  // What a failed script's caller received is a file of its own under $TMPDIR, not below root, so
  // it outlives this.
  if (scratch) HostRemoveTree(root);
  close(stop);
  return code;
}
