// The control-file loader on any bytes: it either loads or stops through
// StartupError, and never reads outside what it was given.
#include <cstddef>
#include <cstdint>

#include "doorkit/control_file.h"
#include "doorkit/session.h"
#include "fuzz/fuzz_support.h"
#include "platform/process/process.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("TMBLR.CTL", data, size);
  FuzzResetSession();
  Session.NodeNumber = 1;
  if (ProgramRun([] { LoadControlFile("TMBLR.CTL"); }) != 0) __builtin_trap();
  // Every field keeps to its stated size.
  if (Session.SysopFirstName.size() > 30 || Session.SysopLastName.size() > 30 || Session.BbsName.size() > 70 ||
      Session.UnknownKeyword.size() > 80 || Session.UnknownValue.size() > 80 || Session.UnknownRest.size() > 80 ||
      Session.LogFile.size() > 80)
    __builtin_trap();
  return 0;
}
