// The speaker through the KIOCSOUND request of the Linux console. It works
// only where standard output is a virtual console the door may sound (its
// owner, or a process allowed to configure terminals); anywhere else, a
// pseudo-terminal, a pipe, the caller's line, the tone stays silent.
#include <linux/kd.h>
#include <sys/ioctl.h>

#include <cstdlib>

#include "platform/pc/speaker.h"
#include "platform/terminal/terminal.h"

namespace {

enum class Usable : uint8_t { Unknown, Yes, No };
Usable usable = Usable::Unknown;
bool stopAtExitInstalled = false;
constexpr int ConsoleFd = 1;

// Sends a divisor (0: silence) to the console. Once refused, never tried
// again: the answer will not change while we run.
bool Sound(uint32_t divisor) {
  if (usable == Usable::No) return false;
  if (TerminalCurrentMode() != TerminalMode::Screen) return false;
  if (ioctl(ConsoleFd, KIOCSOUND, static_cast<unsigned long>(divisor)) != 0) {
    usable = Usable::No;
    return false;
  }
  usable = Usable::Yes;
  return true;
}

}  // namespace

void SpeakerLinuxTone(unsigned hertz) {
  if (hertz == 0) {
    SpeakerLinuxOff();
    return;
  }
  // A tone left sounding outlives the process: make sure every end stops it.
  if (Sound(SpeakerDivisor(hertz)) && !stopAtExitInstalled) {
    stopAtExitInstalled = true;
    std::atexit(SpeakerLinuxOff);
  }
}

void SpeakerLinuxOff() {
  if (usable == Usable::Yes) Sound(0);
}
