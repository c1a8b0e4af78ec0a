// Input from whichever side types first, through the kit's supervised key
// wait: one key with a time-out, the line editor, yes/no, any key.
#include <cstring>
#include <string>

#include "doorkit/door_input.h"
#include "doorkit/door_io.h"
#include "doorkit/line_input.h"
#include "doorkit/supervision.h"
#include "libhingeway/internal.h"
#include "platform/platform.h"

namespace {

// HW_WAIT, or a time-out of 0 or more; any other negative value is a
// mistake (a deadline already past), never a wait without end.
bool TimeOutValid(int timeoutMs) { return timeoutMs >= 0 || timeoutMs == HW_WAIT; }

// The steady clock's reading at which a wait of timeoutMs gives up.
uint64_t Deadline(int timeoutMs) {
  if (timeoutMs == HW_WAIT) return NoKeyDeadline;
  return Platform.timeOfDay().steadyMs + uint64_t(timeoutMs);
}

}  // namespace

extern "C" {

int hw_read_key(hw_session* s, int timeout_ms) {
  if (const int state = HwReadState(s); state != HW_OK) return state;
  if (!TimeOutValid(timeout_ms)) return HW_EINVAL;
  return HwGuard([&] {
    const uint8_t key = DoorReadKeyUntil(Deadline(timeout_ms));
    return key == 0 ? int(HW_ETIMEOUT) : int(key);
  });
}

int hw_key_waiting(hw_session* s) {
  if (const int state = HwReadState(s); state != HW_OK) return state;
  return HwGuard([&] {
    HwWatch();
    return DoorKeyPressed() ? 1 : 0;
  });
}

int hw_read_line(hw_session* s, char* buffer, size_t size, int echo, int timeout_ms) {
  if (const int state = HwReadState(s); state != HW_OK) return state;
  if (!buffer || size == 0 || echo < HW_NO_ECHO || echo > 255 || !TimeOutValid(timeout_ms)) return HW_EINVAL;
  buffer[0] = '\0';
  return HwGuard([&] {
    std::string line;
    const int lineEcho = echo == HW_NO_ECHO ? LineEchoNone : echo == HW_ECHO ? LineEchoTyped : echo;
    const bool complete = DoorReadLine(line, size - 1, lineEcho, Deadline(timeout_ms));
    std::memcpy(buffer, line.data(), line.size());
    buffer[line.size()] = '\0';
    return complete ? int(line.size()) : int(HW_ETIMEOUT);
  });
}

int hw_yes_no(hw_session* s, const char* prompt, int default_yes) {
  if (const int state = HwReadState(s); state != HW_OK) return state;
  return HwGuard([&] {
    if (prompt) HwWriteAll(prompt);
    return DoorAskYesNo(default_yes != 0) ? 1 : 0;
  });
}

int hw_press_any_key(hw_session* s, const char* prompt) {
  if (const int state = HwReadState(s); state != HW_OK) return state;
  // Only the prompt's first characters are shown: no more is looked at.
  const std::string_view shown =
      prompt ? std::string_view(prompt, strnlen(prompt, PressAnyKeyPromptMax)) : PressAnyKeyPrompt;
  return HwGuard([&] { return int(DoorPressAnyKey(shown)); });
}

}  // extern "C"
