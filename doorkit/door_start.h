#pragma once
#include <string_view>

// Opens the door session: control file, command line, drop file or logon,
// the port, the banner. Installs DoorExit as the program's exit step.
void DoorStart(std::string_view controlFileName);
// The exit step: closes the port, restores the console mode, shows the cursor.
void DoorExit();
void ShowKitBanner();
