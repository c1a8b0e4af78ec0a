// Our FOSSIL driver: answers interrupt 14h over the Linux connection of the
// port in DX.
#pragma once
#include "platform/platform.h"

void FossilDriverInterrupt(Registers& regs);
