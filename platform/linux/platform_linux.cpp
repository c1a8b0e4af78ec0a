// The real services: the clock, waits that sleep in poll(), entropy from the
// kernel, the command interpreter, and the sysop's terminal.
#include <poll.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/linux/platform_linux.h"
#include "platform/line/caller_placement.h"
#include "platform/pc/fossil_driver.h"
#include "platform/pc/speaker.h"
#include "platform/platform.h"
#include "platform/process/child_process.h"
#include "platform/process/process.h"
#include "platform/steady_clock.h"
#include "platform/terminal/terminal.h"

// Both waits here share one loop: run the background hooks, work out the time left, sleep in poll
// on what the hooks asked for, then go round again. The delay's loop ends only at its deadline,
// while the idle wait also ends on news from the hooks, input on the program's own descriptors or
// a failed poll. The services reach the rest of the program as entries in the Platform table.
const std::vector<int>& PlatformWatchedDescriptors();
bool TerminalHasPartialKey();

namespace {

TimeOfDay LinuxTimeOfDay() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local;
  localtime_r(&ts.tv_sec, &local);
  // The last field is hundredths of a second: 987654321 ns gives 98.
  TimeOfDay t{local.tm_hour, local.tm_min, local.tm_sec, int(ts.tv_nsec / 10000000)};
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.steadyMs = SteadyMs();
  t.unixSeconds = int64_t(ts.tv_sec);
  return t;
}

// The program's descriptors first (they end an idle wait), then what the
// background hooks wait for.
size_t AddWatches(std::vector<pollfd>& fds, const BackgroundWake& wake) {
  // Counted before the hooks' entries go in, so indexes below it are the program's own.
  const size_t own = fds.size();
  for (const BackgroundWake::Watch& w : wake.watches) fds.push_back({w.fd, short(w.write ? POLLOUT : POLLIN), 0});
  return own;
}

// Milliseconds from now to deadline (rounded up), at most what the
// background hooks asked for.
int TimeoutTo(uint64_t deadlineUs, const BackgroundWake& wake) {
  const uint64_t now = SteadyUs();
  // Rounding down would turn the last 999 us into a zero time-out and spin until the deadline;
  // 2500 us left gives 3 ms.
  int ms = now >= deadlineUs ? 0 : int((deadlineUs - now + 999) / 1000);
  // A negative withinMs sets no bound.
  if (wake.withinMs >= 0 && wake.withinMs < ms) ms = wake.withinMs;
  return ms;
}

}  // namespace

// A pause: the background (the emulated UART) goes on while it lasts.
void PlatformLinuxDelay(uint32_t ms) {
  PlatformFlush();
  const uint64_t deadline = SteadyUs() + uint64_t(ms) * 1000;
  for (;;) {
    BackgroundWake wake;
    PlatformRunBackground(wake);
    // Tested after the hooks have run, so even a delay of 0 gives them one turn.
    if (SteadyUs() >= deadline) break;
    std::vector<pollfd> fds;
    AddWatches(fds, wake);
    // The result doesn't matter: an early wake only runs the hooks again, and the fixed deadline
    // keeps the pause at full length.
    ProgramPoll(fds.data(), fds.size(), TimeoutTo(deadline, wake));
  }
  TerminalAfterWait();
  ProgramCheckTerminate();
}

void PlatformLinuxIdle(uint32_t maxMs) {
  PlatformFlush();
  ProgramCheckTerminate();
  if (TerminalHasPartialKey() && maxMs > 30) maxMs = 30;  // a lone ESC is an ESC after 30 ms
  const uint64_t deadline = SteadyUs() + uint64_t(maxMs) * 1000;
  for (;;) {
    BackgroundWake wake;
    PlatformRunBackground(wake);
    if (wake.news || SteadyUs() >= deadline) break;
    std::vector<pollfd> fds;
    if (TerminalKeyboardDescriptor() >= 0) fds.push_back({TerminalKeyboardDescriptor(), POLLIN, 0});
    for (int fd : PlatformWatchedDescriptors()) fds.push_back({fd, POLLIN, 0});
    const size_t own = AddWatches(fds, wake);
    const int ready = ProgramPoll(fds.data(), fds.size(), TimeoutTo(deadline, wake));
    if (ready < 0) break;  // a signal (a resized terminal): the program looks again
    // The time-out may have been the hooks' shorter one: idling 1000 ms with withinMs at 20 comes
    // here after 20 ms, and the loop goes on.
    if (ready == 0) continue;
    bool forUs = false;
    // Any revents count, hang-ups and errors too. A wake for a hook's descriptor alone goes round
    // again, and ends the wait only if the hook then reports news.
    for (size_t i = 0; i < own; ++i) forUs = forUs || fds[i].revents != 0;
    if (forUs) break;
  }
  TerminalAfterWait();
  ProgramCheckTerminate();
}

namespace {

uint64_t LinuxEntropy() {
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, 0) != sizeof value) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Nanoseconds stay below 2^30, so the process id in the upper half doesn't overlap them.
    value = uint64_t(ts.tv_nsec) ^ (uint64_t(getpid()) << 32);
  }
  return value;
}

void LinuxBell() { TerminalBell(); }

bool LinuxSysopHasTerminal() {
  return TerminalCurrentMode() == TerminalMode::Screen && TerminalKeyboardDescriptor() >= 0 && isatty(0);
}

CallerPlacement LinuxPlaceCaller(const CallerRequest& request) {
  return DecideCallerPlacement(CallerPlacementFacts(request));
}

int LinuxRunCommandInterpreter(const std::vector<std::string>& candidates) {
  TerminalSuspend();
  ChildProgram shell;
  shell.candidates = candidates;
  shell.sysopTerminal = true;
  const ChildResult result = ChildRun(shell);
  // Resumed before the result is looked at, so the terminal comes back even when no interpreter
  // started.
  TerminalResume();
  return result.started ? result.exitCode : -1;
}

}  // namespace

void PlatformUseLinux(bool stdioMayBeCallersLine) {
  TerminalSetup(stdioMayBeCallersLine);
  PlatformUseLinuxServices();
  // Hooked only here, so PlatformUseLinuxServices alone leaves a flush without the terminal's
  // drawing.
  PlatformAddFlushHook(TerminalPresent);
}

void PlatformUseLinuxServices() {
  Platform.timeOfDay = LinuxTimeOfDay;
  Platform.delay = PlatformLinuxDelay;
  Platform.idle = PlatformLinuxIdle;
  Platform.pumpKeyboard = TerminalPumpKeys;
  Platform.entropy = LinuxEntropy;
  Platform.speakerTone = SpeakerLinuxTone;
  Platform.speakerOff = SpeakerLinuxOff;
  Platform.bell = LinuxBell;
  Platform.runCommandInterpreter = LinuxRunCommandInterpreter;
  Platform.runProgram = ChildRun;
  Platform.sysopHasTerminal = LinuxSysopHasTerminal;
  Platform.interrupt14 = FossilDriverInterrupt;
  Platform.placeCaller = LinuxPlaceCaller;
  Platform.takePlacement = TakeCallerPlacement;
}
