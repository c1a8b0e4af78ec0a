// What every fuzz target shares: a scratch directory as the current
// directory, a quiet platform, and the input written as a file there.
#pragma once
#include <cstddef>
#include <cstdint>

// Once per process: the scratch directory and the quiet platform.
void FuzzSetUp();
// Writes the input as the named file in the scratch directory.
void FuzzWriteFile(const char* name, const uint8_t* data, size_t size);
// A fresh session and console, as at program start.
void FuzzResetSession();
