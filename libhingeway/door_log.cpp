// Lines of the door's own in the kit's door log.
#include <cstring>
#include <string>

#include "doorkit/door_log.h"
#include "libhingeway/internal.h"

extern "C" {

int hw_log(hw_session* s, const char* text) {
  if (!HwCanWrite(s)) return HW_ESTATE;
  if (!text) return HW_EINVAL;
  // The log cuts a line to its own length; no more than that is looked at.
  const std::string_view event(text, strnlen(text, DoorLogLineMax));
  return HwGuard([&] {
    DoorLog(event);
    return int(HW_OK);
  });
}

int hw_logf(hw_session* s, const char* format, ...) {
  if (!HwCanWrite(s)) return HW_ESTATE;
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
