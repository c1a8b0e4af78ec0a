// Whether the caller's terminal speaks UTF-8, found by asking it: the
// cursor's column before and after one UTF-8 character (a cursor position
// report each time). A UTF-8 terminal moves one column; a CP437 one draws
// the character's two bytes as two.
#pragma once
#include <cstdint>

// How long the terminal is given to answer both reports.
constexpr uint32_t Utf8ProbeMs = 2000;
// The character asked about: U+00E4, one column wide everywhere (East Asian
// width "neutral"), and neither of its bytes a C1 control to a Latin-1
// terminal, so no other terminal counts it as one column either.
constexpr char Utf8ProbeCharacter[] = "\xC3\xA4";

// Asks the caller's terminal through the port and waits at most
// Utf8ProbeMs (on the platform's clock) for its answers, then takes the
// character back off his screen. True for a terminal that counted it as one
// column; false for any other answer, none, or a hang-up. What the caller
// typed meanwhile is kept for the door's key reads (Session.CallerKeysHeld);
// the answers themselves never reach it.
bool DoorProbeUtf8();

// A key the caller typed during the probe, oldest first; false when none is left.
bool DoorHeldCallerKey(uint8_t& key);
bool DoorHeldCallerKeyWaiting();
