// The real Linux services plugged into the seam (platform.h), each from its
// room: the clock and the waits here, the sysop's terminal, the speaker,
// the FOSSIL stand-in, the programs the door starts, where the caller is.
#pragma once
#include <cstdint>

// Installs the Linux services and sets up the sysop's terminal (see terminal.h).
// When stdioMayBeCallersLine is set (a door that may have a caller on line),
// standard input and output are nobody's until the door has placed its
// caller: nothing is drawn on them and no key is read, but error lines.
void PlatformUseLinux(bool stdioMayBeCallersLine = false);
// The same services without taking up the terminal: nothing is drawn or read
// there (a node's check, which only reports).
void PlatformUseLinuxServices();

// The real waits PlatformUseLinux installs (for tests over real connections).
void PlatformLinuxDelay(uint32_t ms);
void PlatformLinuxIdle(uint32_t maxMs);
