/*
 * Key bytes wait in one queue, filled by the push functions and emptied by KeyboardReadKey; the
 * platform is pumped, and the ended flag counts, only when that queue is empty.
 */
#include "platform/terminal/keyboard.h"

#include <deque>

#include "platform/platform.h"

namespace {
std::deque<uint8_t> queue;
bool inputEnded = false;
}  // namespace

bool KeyboardKeyPressed() {
  if (queue.empty() && Platform.pumpKeyboard) Platform.pumpKeyboard();
  return !queue.empty();
}

uint8_t KeyboardReadKey() {
  while (!KeyboardKeyPressed()) {
    // Tested only once the queue is empty, so keys typed before the end are still delivered.
    if (inputEnded) return 0;
    Platform.idle(1000);
  }
  const uint8_t k = queue.front();
  queue.pop_front();
  return k;
}

void KeyboardPush(std::string_view bytes) {
  for (char c : bytes) queue.push_back(uint8_t(c));
}

void KeyboardPushExtended(uint8_t scanCode) {
  // Takes two reads: F1 comes out as 0, then 59.
  queue.push_back(0);
  queue.push_back(scanCode);
}

void KeyboardClear() {
  queue.clear();
  // A later read on an empty queue waits again.
  inputEnded = false;
}

void KeyboardSetEnded(bool ended) { inputEnded = ended; }

bool KeyboardEnded() { return inputEnded && !KeyboardKeyPressed(); }

namespace Scan {
uint8_t AltLetter(char letter) {
  static constexpr char rowQ[] = "QWERTYUIOP";  // 16-25
  static constexpr char rowA[] = "ASDFGHJKL";   // 30-38
  static constexpr char rowZ[] = "ZXCVBNM";     // 44-50
  // 'e' becomes 'E', index 2 in rowQ, giving 18.
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 32);
  for (int i = 0; rowQ[i]; ++i)
    if (rowQ[i] == letter) return uint8_t(16 + i);
  for (int i = 0; rowA[i]; ++i)
    if (rowA[i] == letter) return uint8_t(30 + i);
  for (int i = 0; rowZ[i]; ++i)
    if (rowZ[i] == letter) return uint8_t(44 + i);
  return 0;
}
}  // namespace Scan
