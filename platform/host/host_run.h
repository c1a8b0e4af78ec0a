// hingeway-host's three ways to run a door: a scripted caller, telnet
// callers it listens for, or the sysop at his own terminal (local).
#pragma once
#include "hosts/command_line.h"

// hingeway-host's exit code: 0 the script held (or the calls ended), 1 a
// step failed, 2 a usage or setup error.
int HostRun(const HostOptions& options);
