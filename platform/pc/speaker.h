// The PC speaker on a Linux virtual console that allows it; silent elsewhere.
// Either way the caller keeps the timing: it waits out every tone itself.
#pragma once
#include <cstdint>

void SpeakerLinuxTone(unsigned hertz);
void SpeakerLinuxOff();

// The PC timer's clock, which the speaker divides down to its tone.
constexpr uint32_t SpeakerClockHz = 1193180;
// The timer divisor for a tone: the 16-bit counter limits the lowest tone,
// and 0 (silence) is never the answer for a tone.
constexpr uint32_t SpeakerDivisor(unsigned hertz) {
  if (hertz == 0) return 0;
  const uint32_t d = SpeakerClockHz / hertz;
  return d < 1 ? 1 : d > 65535 ? 65535 : d;
}
