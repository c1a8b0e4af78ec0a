#pragma once

// The control-file interview; ends the program.
void DoorSetupMain();
