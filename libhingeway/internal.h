// What the files of the library share: the one session behind the opaque
// handle, the guard every entry point runs the kit under, and the two seams
// the tests replace (how the platform is set up, how the process ends).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hingeway/hingeway.h"
#include "platform/process/process.h"

enum class HwPhase {
  Free,     // no session: hw_new may make one
  Created,  // made, hooks may be set
  Open,     // hw_start has begun the kit's run
  Ending,   // the exit hook and the kit's exit steps are running
  Ended,    // the process is ending
};

struct hw_session {
  HwPhase phase = HwPhase::Free;
  hw_keyword_hook keywordHook = nullptr;
  void* keywordUser = nullptr;
  hw_exit_hook exitHook = nullptr;
  void* exitUser = nullptr;
  bool endedByDoor = false;  // hw_end, or main returned: the door's own end
  bool kitBanner = true;     // hw_set_kit_banner
  // What the exit hook may still spend in pauses (hw_pause, the sysop's
  // music): it is never kept waiting long by a door's goodbye.
  uint32_t hookPauseLeftMs = 0;
  // Texts the accessors hand out, kept for the whole session.
  std::string userName;
  std::string dropFileName;
  // The caller's terminal's name as handed out (since 1.1): what his telnet
  // client told, and what the drop file said; each set once.
  std::string terminalTold;
  std::string terminalStated;
};

extern hw_session HwSession;

// The handle is the process's session (and not some other pointer).
inline bool HwIsSession(const hw_session* s) { return s == &HwSession && s->phase != HwPhase::Free; }
// The kit's run has begun and not finished: output may be written (also in
// the exit hook).
inline bool HwCanWrite(const hw_session* s) {
  return HwIsSession(s) && (s->phase == HwPhase::Open || s->phase == HwPhase::Ending);
}
// The session's fields exist from hw_start on (and stay readable after its end).
inline bool HwStarted(const hw_session* s) { return HwCanWrite(s) || (HwIsSession(s) && s->phase == HwPhase::Ended); }
// Input and everything that may wait for the caller: not in the exit hook.
inline bool HwCanRead(const hw_session* s) { return HwIsSession(s) && s->phase == HwPhase::Open; }
// HW_OK when the call may go on, else why not: no session (or not the
// process's) is an argument out of range, the wrong moment HW_ESTATE.
inline int HwWriteState(const hw_session* s) {
  return !HwIsSession(s) ? int(HW_EINVAL) : HwCanWrite(s) ? int(HW_OK) : int(HW_ESTATE);
}
inline int HwReadState(const hw_session* s) {
  return !HwIsSession(s) ? int(HW_EINVAL) : HwCanRead(s) ? int(HW_OK) : int(HW_ESTATE);
}

// The exit hook's pauses together, and how long each slice of a pause
// sleeps before the caller is looked at again.
constexpr uint32_t HwHookPauseMs = 2000;
constexpr uint32_t HwPauseSliceMs = 250;

// Sets up the Linux platform for a door (tests install their fakes instead).
extern void (*HwPlatformSetup)(bool stdioMayBeCallersLine);
// Ends the process (tests catch it instead).
extern void (*HwProcessExit)(int code);

// The end of the session from inside a call: the exit hook, the kit's exit
// steps, then the process ends. In the exit hook itself an end only ends the
// call, which returns HW_ESTATE.
int HwEnded(int code);
// The same for an exception that is not the kit's end of the run.
int HwFailed();

// Runs a piece of the kit for an entry point. Whatever ends the run inside
// it (the kit ends a run by unwinding to here) ends the session: nothing
// unwinds past the C interface.
template <typename Body>
auto HwGuard(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const ProgramExit& exit) {
    return decltype(body())(HwEnded(exit.code));
  } catch (...) {
    return decltype(body())(HwFailed());
  }
}

// After a call that writes to the caller or looks for his keys: a caller
// who has gone or whose time is up ends the session, as a key wait would
// (nothing in the exit hook: the session is ending).
void HwWatch();
// HwGuard with that watch after the body.
template <typename Body>
auto HwWatched(Body&& body) -> decltype(body()) {
  return HwGuard([&] {
    auto result = body();
    HwWatch();
    return result;
  });
}
// A pause on the platform's clock (through delay, Platform.delay when none
// is given), in slices with the caller watched between them; in the exit
// hook within what is left of its pause time, and none at all for a caller
// who has gone.
void HwSleep(uint32_t ms, void (*delay)(uint32_t) = nullptr);

// Text of any length to both channels (DoorWrite takes 255 bytes a time).
void HwWriteAll(std::string_view text);
// Formats into text, cut to HW_PRINTF_MAX bytes; false for a format error.
bool HwFormat(std::string& text, const char* format, va_list arguments);
// A C string of at most maxLength bytes (a NULL is none).
bool HwTextFits(const char* text, size_t maxLength);
