// The session's life: made, hooks set, started through the kit's DoorStart,
// ended once (the exit hook with the reason, the kit's exit steps, the
// process's end), whichever way the end comes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "doorkit/command_line.h"
#include "doorkit/console_utils.h"
#include "doorkit/control_file.h"
#include "doorkit/door_io.h"
#include "doorkit/door_log.h"
#include "doorkit/door_start.h"
#include "doorkit/drop_files.h"
#include "doorkit/session.h"
#include "doorkit/supervision.h"
#include "libhingeway/internal.h"
#include "platform/files/files.h"
#include "platform/line/descriptors.h"
#include "platform/line/line.h"
#include "platform/linux/platform_linux.h"
#include "platform/platform.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "platform/terminal/terminal.h"

hw_session HwSession;

namespace {

void LinuxPlatformSetup(bool stdioMayBeCallersLine) {
  PlatformUseLinux(stdioMayBeCallersLine);
  TerminalKeepFinalScreen(false);
}

[[noreturn]] void EndProcess(int code) { std::exit(code); }

bool EndNoteIsSignal(const std::string& note) { return note.rfind("signal ", 0) == 0 || note == "end requested"; }

int EndReason(int code) {
  if (HwSession.endedByDoor) return HW_END_NORMAL;
  switch (Session.EndReason) {
    case DoorEndReason::CarrierLost: return HW_END_CARRIER_LOST;
    case DoorEndReason::TimeLimit: return HW_END_TIME_LIMIT;
    case DoorEndReason::Inactivity: return HW_END_INACTIVITY;
    case DoorEndReason::StartupError: return HW_END_ERROR;
    case DoorEndReason::None: break;
  }
  const std::string& note = ProgramEndNote();
  if (EndNoteIsSignal(note)) return HW_END_SIGNAL;
  if (!note.empty()) return HW_END_ERROR;
  return code == 0 ? HW_END_NORMAL : HW_END_ERROR;
}

// The exit hook, the kit's exit steps (the door log's end line, DoorExit)
// and the sysop's terminal given back: everything of an end but the
// process's own.
void RunEnd(int code) {
  hw_session& s = HwSession;
  const int reason = EndReason(code);
  s.phase = HwPhase::Ending;
  // Nothing in the exit hook may wait for the caller: not even the page
  // prompt; its output ends nothing, and its pauses are short.
  Session.MorePrompt = false;
  DoorOutputHooks.afterText = nullptr;
  s.hookPauseLeftMs = HwHookPauseMs;
  if (s.exitHook) {
    // Installed last, so it runs first: the caller's line is still open.
    ProgramAddExitStep([reason, code] {
      try {
        HwSession.exitHook(&HwSession, reason, code, HwSession.exitUser);
      } catch (...) {
        // A C++ hook's exception ends only the hook.
      }
    });
  }
  ProgramFinishRun(code);
  // A run-time error's report stays readable after the terminal is given back.
  if (code != 0) TerminalKeepFinalScreen(true);
  TerminalRestore();
  s.phase = HwPhase::Ended;
}

// A door that returns from main (or calls exit) without hw_end still gives
// back the caller's line and the sysop's terminal, and the hook and the log
// are told the code the process ends with.
void EndAtExit(int status) {
  if (HwSession.phase != HwPhase::Open) return;
  HwSession.endedByDoor = true;
  ProgramNoteEnd("normal");
  RunEnd(status & 0xFF);
}

int KeywordLine() {
  hw_session& s = HwSession;
  return s.keywordHook(&s, Session.UnknownKeyword.c_str(), Session.UnknownValue.c_str(),
                       Session.UnknownRest.c_str(), s.keywordUser);
}

// The kit calls this for every control-file line it does not know.
void KeywordTrampoline() {
  if (HwSession.keywordHook && KeywordLine() < 0) StartupError("Invalid parameter");
}

std::string UserName() {
  if (Session.UserLastName.empty()) return Session.UserFirstName;
  return Session.UserFirstName + " " + Session.UserLastName;
}

}  // namespace

void (*HwPlatformSetup)(bool) = LinuxPlatformSetup;
void (*HwProcessExit)(int) = EndProcess;

int HwEnded(int code) {
  if (HwSession.phase != HwPhase::Open) return HW_ESTATE;  // in the exit hook: only this call ends
  RunEnd(code);
  HwProcessExit(code);
  return HW_ESTATE;  // only a test's exit returns
}

int HwFailed() {
  if (HwSession.phase != HwPhase::Open) return HW_ESTATE;
  // Out of memory is the run-time error it would be for the game; anything
  // else that escapes the kit is an error without a number of its own.
  int code = 1;
  try {
    throw;
  } catch (const std::bad_alloc&) {
    try {
      RunTimeError(DosError::NotEnoughMemory, "");
    } catch (const ProgramExit& exit) {
      code = exit.code;
    }
  } catch (const std::exception& e) {
    ProgramNoteEnd(std::string("error: ") + e.what());
  } catch (...) {
    ProgramNoteEnd("error");
  }
  return HwEnded(code);
}

extern "C" {

hw_session* hw_new(void) {
  if (HwSession.phase != HwPhase::Free) return nullptr;
  HwSession.phase = HwPhase::Created;
  return &HwSession;
}

void hw_free(hw_session* s) {
  if (HwIsSession(s) && s->phase == HwPhase::Created) *s = hw_session{};
}

int hw_set_keyword_hook(hw_session* s, hw_keyword_hook hook, void* user) {
  if (!HwIsSession(s)) return HW_EINVAL;
  if (s->phase != HwPhase::Created) return HW_ESTATE;
  s->keywordHook = hook;
  s->keywordUser = user;
  return HW_OK;
}

int hw_set_exit_hook(hw_session* s, hw_exit_hook hook, void* user) {
  if (!HwIsSession(s)) return HW_EINVAL;
  // Taking the hook away is also for a running session (its data is going,
  // the C++ face's session object is destroyed).
  const bool clearing = !hook && s->phase == HwPhase::Open;
  if (s->phase != HwPhase::Created && !clearing) return HW_ESTATE;
  s->exitHook = hook;
  s->exitUser = hook ? user : nullptr;
  return HW_OK;
}

int hw_set_kit_banner(hw_session* s, int on) {
  if (!HwIsSession(s)) return HW_EINVAL;
  if (s->phase != HwPhase::Created) return HW_ESTATE;
  s->kitBanner = on != 0;
  return HW_OK;
}

int hw_start(hw_session* s, int argc, char** argv, const char* control_file) {
  if (!HwIsSession(s)) return HW_EINVAL;
  if (s->phase != HwPhase::Created) return HW_ESTATE;
  if (!control_file || !HwTextFits(control_file, 255) || argc < 0 || (argc > 0 && !argv)) return HW_EINVAL;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    if (argv[i]) args.emplace_back(argv[i]);
  ProgramSetArgs(args);
  ProgramInstallSignalHandlers();
  HwPlatformSetup(!CommandLineStartsLocal());
  // A library door may ask for the caller's screen (hw_rows): his telnet
  // client is asked for its window size and terminal type.
  LineAskCallersTerminal(true);
  ProgramOnExit(EndAtExit);
  ProgramBeginRun();
  s->phase = HwPhase::Open;
  return HwGuard([&] {
    DoorKitStartUp();
    Session.UnknownKeywordHook = s->keywordHook ? KeywordTrampoline : nullptr;
    Session.KitBannerOff = !s->kitBanner;
    DoorStart(control_file);
    s->userName = UserName();
    s->dropFileName = LogonWithoutDropFile(Session.BbsKind) ? std::string() : NodeDropFileName();
    DoorLogStart();
    // From here on the door's output notices a caller who has gone.
    DoorOutputHooks.afterText = WatchWithoutWaiting;
    return int(HW_OK);
  });
}

int hw_end(hw_session* s, int exit_code) {
  if (!HwIsSession(s)) return HW_EINVAL;
  if (exit_code < 0 || exit_code > 255) return HW_EINVAL;
  if (s->phase != HwPhase::Open) return HW_ESTATE;
  s->endedByDoor = true;
  // The log's end line says "normal" whatever the code.
  ProgramNoteEnd("normal");
  return HwEnded(exit_code);
}

int hw_set_program_name(hw_session* s, const char* name) {
  if (!HwIsSession(s)) return HW_EINVAL;
  if (!name) return HW_EINVAL;
  Session.ProgramName.assign(name, strnlen(name, 60));
  Session.StatusRedraw = true;
  return HW_OK;
}

}  // extern "C"

bool HwTextFits(const char* text, size_t maxLength) { return text && strnlen(text, maxLength + 1) <= maxLength; }

void HwWatch() {
  if (HwSession.phase == HwPhase::Open) WatchWithoutWaiting();
}

void HwSleep(uint32_t ms, void (*delay)(uint32_t)) {
  if (!delay) delay = Platform.delay;
  hw_session& s = HwSession;
  const bool inExitHook = s.phase != HwPhase::Open;
  // The exit hook's goodbye pauses for a caller who is there, briefly.
  if (inExitHook) ms = std::min(ms, s.hookPauseLeftMs);
  while (ms > 0) {
    if (inExitHook && CallerGone()) return;
    const uint32_t slice = std::min(ms, HwPauseSliceMs);
    delay(slice);
    ms -= slice;
    if (inExitHook) s.hookPauseLeftMs -= slice;
    HwWatch();
  }
}

// A library door's descriptors are noted when the library is loaded, before
// the door's own main opens anything: a drop file's handle can then name only
// what the host passed, and a closed standard descriptor is never one of the
// door's files.
__attribute__((constructor)) static void HwNoteInheritedDescriptors() { DescriptorsNoteInherited(); }
