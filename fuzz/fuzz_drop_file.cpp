// One drop-file reader, chosen at build time (DROP_KIND, DROP_FILE), on any
// bytes: it reads its fields or stops through StartupError.
#include <cstddef>
#include <cstdint>

#include "doorkit/drop_files.h"
#include "doorkit/session.h"
#include "fuzz/fuzz_support.h"
#include "platform/process/process.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile(DROP_FILE, data, size);
  FuzzResetSession();
  Session.SysopFirstName = "Alder";
  Session.SysopLastName = "Finch";
  Session.MaxTime = 999;
  Session.NodeNumber = 1;
  Session.PortNumber = 1;
  Session.GraphicsOneIsColour = size > 0 && data[0] & 1;
  Session.BbsKind = BbsType::DROP_KIND;
  if (ProgramRun(ReadDropFile) != 0) __builtin_trap();
  if (Session.UserFirstName.size() > 30 || Session.UserLastName.size() > 30 || Session.NodeNumber == 0 ||
      Session.TimeLeft > int(Session.MaxTime) || Session.AnsiEnabled != (Session.GraphicsLevel >= 3))
    __builtin_trap();
  return 0;
}
