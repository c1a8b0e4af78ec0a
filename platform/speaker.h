// The PC speaker on a Linux virtual console that allows it; silent elsewhere.
#pragma once

void SpeakerLinuxTone(unsigned hertz);
void SpeakerLinuxOff();
