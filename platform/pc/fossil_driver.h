// Our FOSSIL driver: answers interrupt 14h over the Linux connection of the
// port in DX (DX 0 is COM1). A deinitialised port keeps its connection, as a
// FOSSIL keeps DTR raised, so the caller stays on line across the sysop's shell.
#pragma once
#include "platform/platform.h"

void FossilDriverInterrupt(Registers& regs);
