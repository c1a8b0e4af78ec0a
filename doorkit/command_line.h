#pragma once
#include <cstdint>

enum class CommandLineMode : uint8_t { None, Local, Maintenance, Standard };

// Reads /L /M /S /N /P; returns the last of /L, /M, /S seen.
CommandLineMode ApplyCommandLine();
// The last of /L, /M, /S on the command line, touching nothing.
CommandLineMode CommandLineStartMode();
