#pragma once
#include <string_view>

#include "platform/line/caller_placement.h"

// The kit's components prepared in their order: the console, the console
// utilities, the UART driver, the port layer, the local ANSI driver (which
// announces itself on the local screen). Before anything else of a door.
void DoorKitStartUp();
// Opens the door session: control file, command line, drop file or logon,
// the port, the banner. Installs DoorExit as the program's exit step.
void DoorStart(std::string_view controlFileName);
// The exit step: closes the port, restores the console mode, shows the cursor.
void DoorExit();
void ShowKitBanner();
// What the drop file read says of the caller's line, for the decision of
// where he is (the door's, and the node check's).
CallerRequest DropFileCallerRequest();
