#pragma once
#include <string_view>

// Shows a text or ANSI screen file to the caller and on the local screen.
// False when no file was found to show (the caller has read the one-line
// "missing" message instead).
bool DoorShowFile(std::string_view fileName);
