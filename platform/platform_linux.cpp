// The real services: the clock, waits that sleep in poll(), entropy from the
// kernel, the command interpreter, and the sysop's terminal.
#include <poll.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/fossil_driver.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/speaker.h"
#include "platform/steady_clock.h"
#include "platform/terminal.h"

// Fills the Platform table with Linux functions, so the rest of the program reaches clock, waits,
// entropy, bell and child programs through pointers. Setup runs in a fixed order: terminal first,
// then the table, then the flush hook that draws the screen. Both waits flush first, and
// afterwards tell the terminal that time has passed and check for a request to end, which may
// throw ProgramExit out of them.
const std::vector<int>& PlatformWatchedDescriptors();
bool TerminalHasPartialKey();

namespace {

TimeOfDay LinuxTimeOfDay() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local;
  localtime_r(&ts.tv_sec, &local);
  // Nanoseconds become hundredths: 987654321 / 10000000 gives 98.
  TimeOfDay t{local.tm_hour, local.tm_min, local.tm_sec, int(ts.tv_nsec / 10000000)};
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  // Taken from the monotonic clock, so differences between two readings survive a change of the
  // wall clock.
  t.steadyMs = SteadyMs();
  return t;
}

void LinuxDelay(uint32_t ms) {
  PlatformFlush();
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ms / 1000;
  // One carry is enough, since both parts are below a second: 700 ms past the second plus 1500 ms
  // gives 1200000000 ns, carried to one more second and 200000000 ns.
  deadline.tv_nsec += long(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  // The deadline is absolute, so a sleep resumed after a signal still ends on time instead of
  // starting over.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
    ProgramCheckTerminate();
  TerminalAfterWait();
  ProgramCheckTerminate();
}

void LinuxIdle(uint32_t maxMs) {
  PlatformFlush();
  ProgramCheckTerminate();
  std::vector<pollfd> fds;
  if (TerminalKeyboardDescriptor() >= 0) fds.push_back({TerminalKeyboardDescriptor(), POLLIN, 0});
  for (int fd : PlatformWatchedDescriptors()) fds.push_back({fd, POLLIN, 0});
  int timeout = int(maxMs);
  // A maxMs of 200 is cut to 30 here, while 10 stays 10.
  if (TerminalHasPartialKey() && timeout > 30) timeout = 30;  // a lone ESC is an ESC after 30 ms
  if (poll(fds.data(), fds.size(), timeout) < 0 && errno == EINTR) ProgramCheckTerminate();
  TerminalAfterWait();
  ProgramCheckTerminate();
}

uint64_t LinuxEntropy() {
  uint64_t value = 0;
  if (getrandom(&value, sizeof value, 0) != sizeof value) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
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
  // ChildRun leaves the shell our standard descriptors only in Screen mode; otherwise it gets
  // /dev/null.
  const ChildResult result = ChildRun(shell);
  TerminalResume();
  // The -1 means that no candidate could be executed, which keeps it apart from a shell's own exit
  // code.
  return result.started ? result.exitCode : -1;
}

}  // namespace

void PlatformUseLinux(bool stdioMayBeCallersLine) {
  TerminalSetup(stdioMayBeCallersLine);
  PlatformUseLinuxServices();
  PlatformAddFlushHook(TerminalPresent);
}

void PlatformUseLinuxServices() {
  Platform.timeOfDay = LinuxTimeOfDay;
  Platform.delay = LinuxDelay;
  Platform.idle = LinuxIdle;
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
