// The sysop's real terminal: how the in-memory console reaches the sysop and
// how the sysop's keys reach the keyboard queue.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include <string_view>

enum class TerminalMode : uint8_t {
  Screen,      // the sysop's terminal: the console drawn in its alternate screen
  Teletype,    // a file or pipe with nobody else on line: every line of text, plain
  CallerCopy,  // a file or pipe while a caller is on line: his text only, plain (a host's log)
  None,        // not the sysop's (or the caller's line): nothing but error lines
  Pending,     // not yet known whose: nothing drawn, no key read; error lines only
};

// Sets up standard input and output: the sysop's from the start (his tools,
// a door started local), or, for a door, Pending until it knows where its
// caller is and calls TerminalTakeSide. Safe to call once; TerminalRestore
// puts everything back.
void TerminalSetup(bool decidedLater = false);
// What standard output shows and whether standard input is the sysop's
// keyboard (a terminal in raw mode from then on), decided for a Pending
// terminal. Lines held while Pending go where the decision says.
void TerminalTakeSide(SysopScreen screen, bool keyboard);
void TerminalRestore();
// At exit, print the last screen's text on the normal screen after leaving the
// alternate one, so a sysop tool's final words stay readable.
void TerminalKeepFinalScreen(bool keep);
// Lines (CP437, apart at '\n') printed on the sysop's normal screen once the
// terminal has been given back: the reason a door stopped.
void TerminalSetFarewell(const std::string& line);
TerminalMode TerminalCurrentMode();
// Standard output a log (a file or pipe): one line with the date and time and
// what runs, so the runs collected in one log can be told apart. Nothing on a
// screen.
void TerminalLogHeading(const std::string& what);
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
std::string UnicodeToUtf8(char32_t u);
// The CP437 byte for a Unicode character; '?' when CP437 has none.
uint8_t UnicodeToCp437(char32_t u);
// The length of the well-formed UTF-8 character (RFC 3629: no overlong
// form, no surrogate, nothing above U+10FFFF) that text begins with, and
// the character; 0 when it begins with none.
size_t Utf8Character(std::string_view text, char32_t& u);
