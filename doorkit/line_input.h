// Input helpers above the key read: a line editor, a yes/no answer and a
// prompt that waits for any key. Every key comes through DoorReadKey, so the
// waits are watched (carrier, time, inactivity, the sysop's keys) as ever.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the line editor echoes for a typed character: the character itself,
// nothing, or (any other value 1 to 255) that mask character.
constexpr int LineEchoTyped = 0;
constexpr int LineEchoNone = -1;
// The longest line the editor takes: a kit string.
constexpr size_t LineInputMax = 255;

// Reads a line of at most maxLength characters (cut to LineInputMax) into
// line, ending at CR. Printable characters (32 to 255 but 127) are taken
// while there is room; Backspace or DEL takes back the last, Ctrl-U the
// whole line, each erased on the caller's screen; other control keys are
// ignored. CR writes a line end. False when the steady clock reached
// deadlineMs (NoKeyDeadline: none) first; line then holds what was typed.
bool DoorReadLine(std::string& line, size_t maxLength, int echo, uint64_t deadlineMs);

// Waits for Y or N (either case), or CR for defaultYes; writes "Yes" or
// "No" and a line end; true for yes.
bool DoorAskYesNo(bool defaultYes);

// Writes the prompt (its first PressAnyKeyPromptMax characters), waits for
// any key, and takes the prompt back off the caller's screen and the local
// one; returns the key.
constexpr std::string_view PressAnyKeyPrompt = "Press any key to continue";
constexpr size_t PressAnyKeyPromptMax = 80;
uint8_t DoorPressAnyKey(std::string_view prompt);
