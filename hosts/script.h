// A scripted caller: the script's lines, and the run that plays them
// against what the caller receives.
//   expect TEXT       wait for TEXT among what arrives after the last match
//   send TEXT         type TEXT
//   hangup            hang up (nothing may follow it)
//   timeout SECONDS   the wait of each expect after it, of the hang-up and of
//                     the script's end (10 s until set)
//   # comment
// TEXT is the rest of the line after one blank, exactly, with the escapes
// \r \n \t \e \\ and \xHH. Without a hangup, the caller stays on line at
// the end until the door ends.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class HostStepKind : unsigned char { Expect, Send, Hangup };

struct HostStep {
  HostStepKind kind = HostStepKind::Expect;
  std::string text;     // the bytes, escapes decoded
  int timeoutMs = 0;    // the wait in force at this step
  int line = 0;         // in the script
};

struct HostScript {
  std::vector<HostStep> steps;
  int endTimeoutMs = 10000;  // the wait for the door's end after the last step
};

constexpr int kHostDefaultTimeoutMs = 10000;
constexpr size_t kHostScriptLineMax = 4096;

// false with "line N: why" in error.
bool HostParseScript(std::string_view text, HostScript& script, std::string& error);
bool HostDecodeEscapes(std::string_view text, std::string& out, std::string& error);
// Bytes as a script would write them: printable ASCII as it is, the rest escaped.
std::string HostShowBytes(std::string_view bytes);
// "line 12 (expect "Do you have ANSI (Y/n): ")".
std::string HostStepName(const HostStep& step);

// ---- a run ------------------------------------------------------------------

enum class HostScriptState : unsigned char { Running, Held, Failed };

struct HostScriptRun {
  const HostScript* script = nullptr;
  size_t next = 0;            // the step being played
  int64_t stepStartMs = 0;    // when it began
  std::string pending;        // received since the last match
  HostScriptState state = HostScriptState::Running;
  std::string failure;        // why it failed
  bool failedAtStep = false;  // failure names a step of the script (or its end)
};

enum class HostActionKind : unsigned char {
  Wait,          // for more bytes, the door's end or the deadline
  Send,          // type text
  Hangup,        // hang up; the host then waits for the door's end
  Done,          // held or failed: see the run's state
};

struct HostAction {
  HostActionKind kind = HostActionKind::Wait;
  std::string text;
  int64_t deadlineMs = 0;  // Wait: when to ask again at the latest
};

void HostScriptStart(HostScriptRun& run, const HostScript& script, int64_t nowMs);
// Bytes the caller received.
void HostScriptReceive(HostScriptRun& run, std::string_view bytes);
// What the caller does next. doorEnded: the door has ended and everything
// it sent has arrived.
HostAction HostScriptNext(HostScriptRun& run, int64_t nowMs, bool doorEnded);
// The door did not end in time after a hang-up: the run fails at that step.
void HostScriptHangupOverdue(HostScriptRun& run, int waitedMs);
// The run failed for a reason of the host's (it was stopped, the line broke).
void HostScriptFail(HostScriptRun& run, const std::string& why);
