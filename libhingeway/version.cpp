// The library's version, as it was built (the header's macros give the
// version a door was built against).
#include "libhingeway/internal.h"

extern "C" {

unsigned long hw_version(void) { return HW_VERSION_HEX; }

const char* hw_version_string(void) {
#define HW_TEXT(x) #x
#define HW_VERSION_TEXT(major, minor, patch) HW_TEXT(major) "." HW_TEXT(minor) "." HW_TEXT(patch)
  return HW_VERSION_TEXT(HW_VERSION_MAJOR, HW_VERSION_MINOR, HW_VERSION_PATCH);
}

}  // extern "C"
