#pragma once
#include <string_view>

// Shows a text or ANSI screen file to the caller and on the local screen.
void DoorShowFile(std::string_view fileName);
