// Until the speaker lands, tones are silent (their timing is the caller's).
#include "platform/speaker.h"

void SpeakerLinuxTone(unsigned) {}
void SpeakerLinuxOff() {}
