// Input from whichever side types first, through the kit's supervised key
// wait: one key with a time-out, the line editor, yes/no, any key.
#include <cstring>
#include <string>

#include "doorkit/door_io.h"
#include "doorkit/line_input.h"
#include "doorkit/supervision.h"
#include "libhingeway/internal.h"
#include "platform/platform.h"

namespace {

// The steady clock's reading at which a wait of timeoutMs gives up.
uint64_t Deadline(int timeoutMs) {
  if (timeoutMs < 0) return NoKeyDeadline;
  return Platform.timeOfDay().steadyMs + uint64_t(timeoutMs);
}

}  // namespace

extern "C" {

int hw_read_key(hw_session* s, int timeout_ms) {
  if (!HwCanRead(s)) return HW_ESTATE;
  return HwGuard([&] {
    const uint8_t key = DoorReadKeyUntil(Deadline(timeout_ms));
    return key == 0 ? int(HW_ETIMEOUT) : int(key);
  });
}

int hw_key_waiting(hw_session* s) {
  if (!HwCanRead(s)) return HW_ESTATE;
  return HwGuard([&] { return DoorKeyPressed() ? 1 : 0; });
}

int hw_read_line(hw_session* s, char* buffer, size_t size, int echo, int timeout_ms) {
  if (!HwCanRead(s)) return HW_ESTATE;
  if (!buffer || size == 0 || echo < HW_NO_ECHO || echo > 255) return HW_EINVAL;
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
  if (!HwCanRead(s)) return HW_ESTATE;
  return HwGuard([&] {
    if (prompt) HwWriteAll(prompt);
    return DoorAskYesNo(default_yes != 0) ? 1 : 0;
  });
}

int hw_press_any_key(hw_session* s, const char* prompt) {
  if (!HwCanRead(s)) return HW_ESTATE;
  return HwGuard([&] { return int(DoorPressAnyKey(prompt ? std::string_view(prompt) : PressAnyKeyPrompt)); });
}

}  // extern "C"
