// The error codes' texts and names.
#include "libhingeway/internal.h"

namespace {

struct ErrorText {
  int code;
  const char* name;
  const char* text;
};

// Both lookups read this one table, so a code added here gets its name and its text together; one
// left out falls back to the unknown strings.
constexpr ErrorText ErrorTexts[] = {
    {HW_OK, "HW_OK", "success"},
    {HW_EINVAL, "HW_EINVAL", "invalid argument"},
    {HW_ESTATE, "HW_ESTATE", "not at this point of the session"},
    {HW_ETIMEOUT, "HW_ETIMEOUT", "timed out"},
    {HW_ENOENT, "HW_ENOENT", "no such file"},
    {HW_EACCES, "HW_EACCES", "permission denied"},
    {HW_EIO, "HW_EIO", "read or write error"},
    {HW_ELOCKED, "HW_ELOCKED", "locked by another node"},
    {HW_ERANGE, "HW_ERANGE", "record number out of range"},
    {HW_ENOMEM, "HW_ENOMEM", "out of memory"},
    {HW_EBUSY, "HW_EBUSY", "open already in this process"},
};

// The pointer goes into the constant table and stays good for the whole run; null means no row has
// the code.
const ErrorText* Find(int code) {
  for (const ErrorText& e : ErrorTexts)
    if (e.code == code) return &e;
  return nullptr;
}

}  // namespace

extern "C" {

// Never null, so the result can be printed unchecked, whatever the code.
const char* hw_strerror(int code) {
  const ErrorText* e = Find(code);
  return e ? e->text : "unknown error";
}

const char* hw_err_name(int code) {
  const ErrorText* e = Find(code);
  return e ? e->name : "HW_UNKNOWN";
}

}  // extern "C"
