/*
 * Builds line editing, a yes/no answer and a pause prompt on single key reads. The line editor
 * passes a deadline to each read, while the other two wait without one. Echo and erasure go out
 * through the door's write calls, so the text shown follows the text held.
 */
#include "doorkit/line_input.h"

#include <algorithm>

#include "doorkit/door_input.h"
#include "doorkit/door_io.h"
#include "doorkit/supervision.h"

namespace {

constexpr uint8_t Backspace = 8;
constexpr uint8_t CarriageReturn = 13;
constexpr uint8_t CtrlU = 21;
constexpr uint8_t Delete = 127;

// Steps back, blanks the character and steps back again; with no echo there is nothing on screen
// to remove.
void EraseLast(int echo) {
  if (echo != LineEchoNone) DoorWrite("\b \b");
}

}  // namespace

bool DoorReadLine(std::string& line, size_t maxLength, int echo, uint64_t deadlineMs) {
  line.clear();
  maxLength = std::min(maxLength, LineInputMax);
  for (;;) {
    const uint8_t key = DoorReadKeyUntil(deadlineMs);
    // Key 0 means the deadline passed; the partial line stays with the caller.
    if (key == 0) return false;
    switch (key) {
      case CarriageReturn:
        DoorWriteLn();
        return true;
      case Backspace:
      case Delete:
        if (!line.empty()) {
          line.pop_back();
          EraseLast(echo);
        }
        break;
      case CtrlU:
        for (; !line.empty(); line.pop_back()) EraseLast(echo);
        break;
      default:
        // Delete has its own case above, so 32 is the only bound needed here. A full line ignores
        // the key without echo.
        if (key < 32 || line.size() >= maxLength) break;
        line += char(key);
        if (echo == LineEchoTyped)
          DoorWrite(std::string_view(&line.back(), 1));
        else if (echo != LineEchoNone)
          DoorWrite(std::string(1, char(echo)));
        break;
    }
  }
}

bool DoorAskYesNo(bool defaultYes) {
  for (;;) {
    const uint8_t key = DoorReadKey();
    bool yes;
    if (key == 'Y' || key == 'y')
      yes = true;
    else if (key == 'N' || key == 'n')
      yes = false;
    else if (key == CarriageReturn)
      yes = defaultYes;
    else
      continue;
    DoorWriteLn(yes ? "Yes" : "No");
    return yes;
  }
}

uint8_t DoorPressAnyKey(std::string_view prompt) {
  prompt = prompt.substr(0, PressAnyKeyPromptMax);  // the prompt and its erasure fit one write
  DoorWrite(prompt);
  const uint8_t key = DoorReadKey();
  const std::string back(prompt.size(), '\b');
  // Back to the start, blanks over the prompt, back again: 25 characters take 75, the longest
  // prompt 240.
  DoorWrite(back + std::string(prompt.size(), ' ') + back);
  return key;
}
