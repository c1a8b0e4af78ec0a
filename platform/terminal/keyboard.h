// The local keyboard as the PC reports it: ordinary keys as one byte,
// extended keys as 0 followed by the scan code. Bytes are queued here by the
// terminal decoder (or by a test) and taken by the door.
#pragma once
#include <cstdint>
#include <string_view>

bool KeyboardKeyPressed();        // a key byte is waiting (pumps the platform first)
uint8_t KeyboardReadKey();        // waits; returns 0 at once when input has ended
void KeyboardPush(std::string_view bytes);
void KeyboardPushExtended(uint8_t scanCode);
void KeyboardClear();
// The sysop's input has ended (standard input closed): no more keys will come.
void KeyboardSetEnded(bool ended);
bool KeyboardEnded();             // ended and nothing left in the queue

// PC scan codes the door uses.
namespace Scan {
constexpr uint8_t F1 = 59, F10 = 68, Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77,
                  End = 79, Down = 80, PgDn = 81, Ins = 82, Del = 83;
// Alt with a letter: Q-P 16-25, A-L 30-38, Z-M 44-50.
uint8_t AltLetter(char letter);  // 0 when not a letter
}  // namespace Scan
