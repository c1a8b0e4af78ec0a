/*
 * Gives fuzz targets their surroundings: a temporary directory made current, platform hooks
 * replaced by stubs that return at once, and global state reset on request. FuzzSetUp has to run
 * before FuzzWriteFile, whose relative names land in that directory.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "doorkit/session.h"
#include "platform/platform.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"

namespace {
// A writable array, because mkdtemp replaces the X's in place; RemoveScratch later reads the
// finished path from it.
char scratch[] = "/tmp/hingeway-fuzz-XXXXXX";

// The scratch directory goes when the fuzzer ends.
void RemoveScratch() {
  if (chdir("/") != 0) return;
  const std::string command = std::string("rm -rf ") + scratch;
  if (std::system(command.c_str()) != 0) std::perror("removing the fuzz scratch directory");
}

// This clock never advances, so a loop waiting for a later time would not end.
TimeOfDay Noon() { return {12, 0, 0, 0}; }
void NoWait(uint32_t) {}
void Nothing() {}
}  // namespace

void FuzzSetUp() {
  if (!mkdtemp(scratch) || chdir(scratch) != 0) {
    std::perror("fuzz scratch directory");
    std::abort();
  }
  std::atexit(RemoveScratch);
  Platform.timeOfDay = Noon;
  Platform.delay = NoWait;
  Platform.idle = NoWait;
  Platform.pumpKeyboard = Nothing;
  Platform.bell = Nothing;
  ConsoleTeletype = nullptr;
}

void FuzzWriteFile(const char* name, const uint8_t* data, size_t size) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  // write may take fewer bytes than asked, so the rest is offered again.
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= size_t(n);
  }
  close(fd);
}

void FuzzResetSession() {
  DoorSessionReset();
  ConsoleReset();
  KeyboardClear();
  ProgramSetArgs({});
}
