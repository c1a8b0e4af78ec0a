/*
 * Supplies a machine that does nothing until the Platform table is refilled, and keeps the hooks
 * and descriptors that a sleep has to serve. The default waits return at once, without flushing or
 * running background hooks. Hooks run in the order they were added, while descriptors are only
 * stored here for a waiter to read.
 */
#include "platform/platform.h"

#include <algorithm>
#include <vector>

namespace {
TimeOfDay NoTime() { return {}; }
void NoWait(uint32_t) {}
void Nothing() {}
uint64_t NoEntropy() { return 0x9E3779B97F4A7C15ull; }
void NoTone(unsigned) {}
// No FOSSIL driver loaded: the interrupt returns the registers unchanged.
void NoFossil(Registers&) {}
int NoInterpreter(const std::vector<std::string>&) { return -1; }
ChildResult NoProgram(const ChildProgram&) { return {false, -1, 0, false, "no programs here"}; }
bool NoTerminal() { return false; }
// Without a machine to look at, the caller is where the drop file says.
CallerPlacement AsRequested(const CallerRequest& request) {
  CallerPlacement p;
  // StatedStdio counts as on line too: port 2 stays 2 there, but becomes 0 for either local kind.
  p.callerOnLine = !request.sysopAtKeyboard && request.line != DropLine::LocalMarker && request.line != DropLine::StatedLocal;
  p.port = p.callerOnLine ? request.port : 0;
  p.screen = SysopScreen::Screen;
  p.sysopKeyboard = true;
  return p;
}
void NoPlacement(const CallerPlacement&) {}

std::vector<FlushHook> flushHooks;
std::vector<BackgroundHook> backgroundHooks;
std::vector<int> watched;
}  // namespace

// Filled by position, so the order must follow PlatformServices; members sharing a signature could
// be swapped and still compile.
PlatformServices Platform = {NoTime,  NoWait,  NoWait,   Nothing,    NoEntropy,     NoTone,      Nothing,
                             Nothing, NoFossil, NoTerminal, NoInterpreter, NoProgram, AsRequested, NoPlacement};

void PlatformAddFlushHook(FlushHook hook) {
  if (std::find(flushHooks.begin(), flushHooks.end(), hook) == flushHooks.end())
    flushHooks.push_back(hook);
}

void PlatformRemoveFlushHook(FlushHook hook) {
  flushHooks.erase(std::remove(flushHooks.begin(), flushHooks.end(), hook), flushHooks.end());
}

void PlatformFlush() {
  // Walks a copy, so a hook may add or remove hooks; one removed meanwhile still runs this round.
  for (FlushHook hook : std::vector<FlushHook>(flushHooks)) hook();
}

void PlatformWatchDescriptor(int fd) {
  if (std::find(watched.begin(), watched.end(), fd) == watched.end()) watched.push_back(fd);
}

void PlatformUnwatchDescriptor(int fd) {
  watched.erase(std::remove(watched.begin(), watched.end(), fd), watched.end());
}

const std::vector<int>& PlatformWatchedDescriptors() { return watched; }

void PlatformAddBackgroundHook(BackgroundHook hook) {
  // Each UART that attaches registers the same hook; a single entry keeps it from running once per
  // UART.
  if (std::find(backgroundHooks.begin(), backgroundHooks.end(), hook) == backgroundHooks.end())
    backgroundHooks.push_back(hook);
}

void PlatformRemoveBackgroundHook(BackgroundHook hook) {
  backgroundHooks.erase(std::remove(backgroundHooks.begin(), backgroundHooks.end(), hook), backgroundHooks.end());
}

void PlatformRunBackground(BackgroundWake& wake) {
  // All hooks share one wake, whose shortest wait wins: 10 ms and then 0 gives 0.
  for (BackgroundHook hook : std::vector<BackgroundHook>(backgroundHooks)) hook(wake);
}
