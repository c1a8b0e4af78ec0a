// Lines of the door's own in the kit's door log.
#include <cstring>
#include <string>

#include "doorkit/door_log.h"
#include "libhingeway/internal.h"

extern "C" {

int hw_log(hw_session* s, const char* text) {
  if (const int state = HwWriteState(s); state != HW_OK) return state;
  if (!text) return HW_EINVAL;
  // The log keeps HW_PRINTF_MAX characters of a door's line; no more is looked at.
  static_assert(DoorLogLineMax > HW_PRINTF_MAX + 40, "the log's line holds the stamp and HW_PRINTF_MAX characters");
  const std::string_view event(text, strnlen(text, HW_PRINTF_MAX));
  return HwGuard([&] {
    DoorLog(event);
    return int(HW_OK);
  });
}

int hw_logf(hw_session* s, const char* format, ...) {
  if (const int state = HwWriteState(s); state != HW_OK) return state;
  if (!format) return HW_EINVAL;
  std::string text;
  va_list arguments;
  va_start(arguments, format);
  const bool formatted = HwFormat(text, format, arguments);
  va_end(arguments);
  if (!formatted) return HW_EINVAL;
  return hw_log(s, text.c_str());
}

}  // extern "C"
