// How much processor time a door costs while it waits for a key.
//
// A local door on the real Linux platform waits in WaitForKey, with its status
// line on, until a key arrives after a few seconds; the processor time the
// process used meanwhile (getrusage) is divided by the seconds waited. Run
// twice, each in a child process of its own:
//   pipe: standard input a pipe that stays open, standard output /dev/null
//   pty:  standard input and output a pseudo-terminal (the sysop's screen,
//         drawn in full by the terminal layer every second)
// Usage: idle_wait [seconds per run, default 5]. Goal: under 0.1% of one core.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "doorkit/console_utils.h"
#include "doorkit/door_io.h"
#include "doorkit/hot_keys.h"
#include "doorkit/session.h"
#include "doorkit/supervision.h"
#include "platform/linux/platform_linux.h"
#include "platform/platform.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "platform/terminal/terminal.h"

namespace {

int reportFd = 2;
std::atomic<long> idleCalls{0};
void (*linuxIdle)(uint32_t) = nullptr;

void CountingIdle(uint32_t maxMs) {
  ++idleCalls;
  linuxIdle(maxMs);
}

double CpuSeconds() {
  rusage r;
  getrusage(RUSAGE_SELF, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double WallSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void Report(const std::string& text) {
  if (write(reportFd, text.data(), text.size()) < 0) {
  }
}

// The session a local door has after DoorStart, with the status line on.
void OpenLocalDoor() {
  DoorSessionReset();
  ConsoleReset();
  ConsoleUtilsInit();
  Session.LocalMode = true;
  Session.LocalColour = true;
  Session.StatusLineOn = true;
  Session.StatusForeground = 0;
  Session.StatusBackground = 7;
  Session.StatusRedraw = true;
  Session.ScreenRows = 25;
  Session.UserFirstName = "IDLE";
  Session.UserLastName = "CALLER";
  Session.NodeNumber = 1;
  Session.TimeLeft = 60;
  const TimeOfDay now = Platform.timeOfDay();
  Session.StartHour = uint16_t(now.hour);
  Session.StartMinute = uint16_t(now.minute);
  Session.StartSecond = uint16_t(now.second);
  ConsoleWindow(1, 1, 80, 24);
  SetLocalFore(7);
  SetLocalBack(0);
  InstallHotKeys();
}

// Runs in a child: sets up standard input and output, waits, reports.
int Measure(const char* mode, double seconds) {
  reportFd = dup(2);
  int keyWriter = -1;
  int drain = -1;
  if (std::strcmp(mode, "pipe") == 0) {
    int p[2];
    if (pipe(p) != 0) return 1;
    dup2(p[0], 0);
    close(p[0]);
    keyWriter = p[1];
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  } else {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) return 1;
    dup2(slave, 0);
    dup2(slave, 1);
    close(slave);
    keyWriter = master;
    drain = master;
  }

  PlatformUseLinux();
  linuxIdle = Platform.idle;
  Platform.idle = CountingIdle;
  OpenLocalDoor();

  std::atomic<bool> done{false};
  // What the door draws on the pseudo-terminal has to be read, as a terminal would.
  std::thread drainer([&] {
    if (drain < 0) return;
    char buf[4096];
    while (!done) {
      if (read(drain, buf, sizeof buf) <= 0) break;
    }
  });
  std::thread typist([&] {
    timespec ts{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    nanosleep(&ts, nullptr);
    if (write(keyWriter, "x", 1) < 0) {
    }
  });

  const double cpuBefore = CpuSeconds();
  const double wallBefore = WallSeconds();
  uint8_t key = 0;
  const int code = ProgramRun([&] { key = WaitForKey(); });
  const double wall = WallSeconds() - wallBefore;
  const double cpu = CpuSeconds() - cpuBefore;
  const long wakes = idleCalls;

  typist.join();
  TerminalRestore();
  done = true;
  if (drain >= 0) {
    close(0);
    close(1);
  }
  drainer.detach();

  char line[256];
  std::snprintf(line, sizeof line,
                "idle_wait %-4s  waited %.2f s  cpu %.3f ms  = %.2f ms per second = %.4f%% of one core  "
                "(%ld sleeps, key %s, exit %d)\n",
                mode, wall, cpu * 1e3, cpu * 1e3 / wall, cpu / wall * 100, wakes, key == 'x' ? "ok" : "LOST",
                code);
  Report(line);
  return key == 'x' && cpu / wall < 0.001 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  int result = 0;
  for (const char* mode : {"pipe", "pty"}) {
    const pid_t child = fork();
    if (child == 0) _exit(Measure(mode, seconds));
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result = 1;
  }
  return result;
}
