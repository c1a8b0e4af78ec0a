// Input from whichever side types first, through the supervised key wait:
// the caller's arrow keys as the PC's, ESC on its own, the More prompt.
#pragma once
#include <cstdint>

uint8_t DoorReadKey();
// DoorReadKey given up when the steady clock reaches deadlineMs (see
// WaitForKeyUntil): 0 then. Only the wait for the first key of a delivery
// has the deadline; the rest of an escape sequence is waited for as ever.
uint8_t DoorReadKeyUntil(uint64_t deadlineMs);
bool DoorKeyPressed();
// "<More>", a key, and the prompt taken away again: the output's wait at a
// full page (DoorOutputHooks.pageFull).
void ShowMorePrompt();
