// The sysop's real terminal: how the in-memory console reaches the sysop and
// how the sysop's keys reach the keyboard queue.
#pragma once
#include <cstdint>
#include <string>

enum class TerminalMode : uint8_t {
  Screen,    // standard output is a terminal: the console drawn in its alternate screen
  Teletype,  // standard output is a file or pipe: plain lines, no cursor control
  None,      // standard output is the caller's line: nothing drawn
  Pending,   // not yet known to be the sysop's: nothing drawn, no key read
};

// Whose standard input and output are: the sysop's (his tools), or to be
// found out (a door: they may be the caller's line).
enum class TerminalStdio : uint8_t { Sysop, MaybeCaller };

// Chooses the mode from what standard input and output are, puts a terminal
// on standard input into raw mode once it is the sysop's. Safe to call once;
// TerminalRestore puts everything back. For a door, standard input and
// output that could be the caller's stay Pending until the door knows its
// caller's line: TerminalClaimForSysop or TerminalHandOverToCaller.
void TerminalSetup(TerminalStdio stdio = TerminalStdio::Sysop);
// The door's caller is elsewhere: a Pending terminal becomes the sysop's.
void TerminalClaimForSysop();
void TerminalRestore();
// At exit, print the last screen's text on the normal screen after leaving the
// alternate one, so a sysop tool's final words stay readable.
void TerminalKeepFinalScreen(bool keep);
// A line (CP437) printed on the sysop's normal screen once the terminal has
// been given back: the reason a door stopped at start-up.
void TerminalSetFarewell(const std::string& line);
TerminalMode TerminalCurrentMode();
// Standard input and output belong to the caller's line: no drawing, no
// local keyboard, and nothing held for the sysop is ever shown.
void TerminalHandOverToCaller();
// The bell on the sysop's screen (with the next drawing).
void TerminalBell();
// Draws what changed on the console since the last drawing.
void TerminalPresent();
// Forgets what was drawn, so the next drawing redraws the whole screen.
void TerminalInvalidate();
// The sysop's terminal in its normal mode while another program runs, and back.
void TerminalSuspend();
void TerminalResume();
// Reads what the sysop typed, decoded into PC keys, into the keyboard queue.
void TerminalPumpKeys();
// The program has waited: the next key test reads the keyboard again at once.
void TerminalAfterWait();
int TerminalKeyboardDescriptor();  // -1 when there is no local keyboard

// CP437 to Unicode, for drawing and for translating a caller's line.
extern const char32_t Cp437ToUnicode[256];
std::string Cp437ToUtf8(uint8_t c);
// The CP437 byte for a Unicode character; '?' when CP437 has none.
uint8_t UnicodeToCp437(char32_t u);
