#pragma once
#include <cstdint>

enum class CommandLineMode : uint8_t { None, Local, Maintenance, Standard };

// Reads /L /M /S /N /P; returns the last of /L, /M, /S seen.
CommandLineMode ApplyCommandLine();
// The last of /L, /M, /S on the command line, touching nothing.
CommandLineMode CommandLineStartMode();
// A start the command line makes local (/L, the kit's /M) or the hot-key
// help ("?" first): no caller is on line, and standard input and output are
// the sysop's from the first line.
bool CommandLineStartsLocal();
