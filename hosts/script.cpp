/*
 * Turns a caller's script into a list of steps and plays them as a state machine that does no
 * input, output or timing of its own. Parsing stamps each step with its line number and the
 * timeout in force there. A run is begun with HostScriptStart; received bytes then go in through
 * HostScriptReceive, and HostScriptNext is asked repeatedly, with the current time, what to do.
 * Both work on the run's pending bytes, step index and step start time. Once the state leaves
 * Running it stays so until a new start, and HostScriptNext answers Done.
 */
#include "hosts/script.h"

#include <cstdio>

namespace {

// What the caller received and no expect has matched yet is kept to this
// much: a door that floods him cannot grow the host without bound.
constexpr size_t kPendingMax = 1 << 20;
constexpr int kTimeoutMaxMs = 3600 * 1000;

// The value of one hexadecimal digit in either case, or -1, which the escape decoder also uses for
// a digit past the end of the text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "10", "0.5": whole milliseconds above 0, up to an hour.
bool ParseSeconds(std::string_view text, int& ms) {
  // ms is written only on success, so a refused text leaves the timeout in force alone.
  if (text.empty()) return false;
  int64_t whole = 0, fraction = 0, scale = 1000;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    whole = whole * 10 + (text[i] - '0');
    // Checked at each digit, so a long row of digits is refused before whole can overflow.
    if (whole > kTimeoutMaxMs / 1000) return false;
  }
  if (i == 0) return false;
  if (i < text.size()) {
    if (text[i] != '.' || i + 1 == text.size()) return false;
    for (++i; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      // The scale goes 100, 10, 1, then 0: "0.25" gives 200 + 50 = 250 ms, and "0.0005" gives 0,
      // which the check on the total refuses.
      scale /= 10;
      fraction += (text[i] - '0') * scale;  // digits past the millisecond add nothing
    }
  }
  const int64_t total = whole * 1000 + fraction;
  if (total <= 0 || total > kTimeoutMaxMs) return false;
  ms = int(total);
  return true;
}

std::string Seconds(int ms) {
  char text[32];
  if (ms % 1000 == 0) std::snprintf(text, sizeof text, "%d s", ms / 1000);
  else std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
  return text;
}

bool Fail(std::string& error, int line, const std::string& why) {
  error = "line " + std::to_string(line) + ": " + why;
  return false;
}

void Failed(HostScriptRun& run, const std::string& why, bool atStep = true) {
  run.state = HostScriptState::Failed;
  run.failure = why;
  run.failedAtStep = atStep;
}

}  // namespace

// On failure out keeps what was decoded before the bad escape, so callers must look at the result
// first.
bool HostDecodeEscapes(std::string_view text, std::string& out, std::string& error) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) {
      error = "a \\ at the end of the line (\\\\ is a backslash)";
      return false;
    }
    switch (text[i]) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'e': out += '\x1b'; break;
      case '\\': out += '\\'; break;
      case 'x': {
        // Exactly two digits are taken: "\x414" is the byte 65 (A) followed by the character 4. A
        // text may hold any byte this way, NUL included.
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
          error = "\\x needs two hexadecimal digits";
          return false;
        }
        out += char(high * 16 + low);
        i += 2;
        break;
      }
      default:
        error = std::string("\\") + text[i] + " is no escape (\\r \\n \\t \\e \\\\ \\xHH)";
        return false;
    }
  }
  return true;
}

// Stops at the first bad line, with the steps before it already in script; use script only when
// this returns true.
bool HostParseScript(std::string_view text, HostScript& script, std::string& error) {
  script = HostScript{};
  int timeoutMs = kHostDefaultTimeoutMs;
  int number = 0;
  bool hungUp = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Tested before comments are skipped, so an overlong comment line fails too.
    if (line.size() > kHostScriptLineMax)
      return Fail(error, number, "longer than " + std::to_string(kHostScriptLineMax) + " characters");
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos || line[start] == '#') continue;
    line.remove_prefix(start);
    // Only a space ends the word. A tab after it becomes part of the word, which is then unknown;
    // further spaces belong to the text.
    const size_t blank = line.find(' ');
    const std::string_view word = line.substr(0, blank);
    const bool hasText = blank != std::string_view::npos;
    const std::string_view rest = hasText ? line.substr(blank + 1) : std::string_view();
    // Blank and comment lines have been skipped by now, so they may still follow a hangup, but a
    // timeout line may not.
    if (hungUp) return Fail(error, number, "nothing can follow hangup");
    HostStep step;
    step.line = number;
    step.timeoutMs = timeoutMs;
    if (word == "expect" || word == "send") {
      step.kind = word == "expect" ? HostStepKind::Expect : HostStepKind::Send;
      std::string why;
      if (!HostDecodeEscapes(rest, step.text, why)) return Fail(error, number, why);
      if (step.text.empty()) return Fail(error, number, std::string(word) + " needs a text");
    } else if (word == "hangup") {
      if (!rest.empty()) return Fail(error, number, "hangup takes nothing after it");
      step.kind = HostStepKind::Hangup;
      hungUp = true;
    } else if (word == "timeout") {
      if (!ParseSeconds(rest, timeoutMs))
        return Fail(error, number, "timeout needs seconds above 0, up to 3600 (such as 10 or 0.5)");
      continue;
    } else {
      return Fail(error, number, "\"" + std::string(word) + "\" is not expect, send, hangup or timeout");
    }
    script.steps.push_back(std::move(step));
  }
  script.endTimeoutMs = timeoutMs;
  return true;
}

std::string HostShowBytes(std::string_view bytes) {
  std::string shown;
  // Unsigned, so that a byte such as 0xE9 is shown as \xE9 and not as a negative number widened to
  // eight digits.
  for (unsigned char c : bytes) {
    switch (c) {
      case '\r': shown += "\\r"; break;
      case '\n': shown += "\\n"; break;
      case '\t': shown += "\\t"; break;
      case 0x1b: shown += "\\e"; break;
      case '\\': shown += "\\\\"; break;
      default:
        if (c >= ' ' && c <= '~') {
          shown += char(c);
        } else {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          shown += hex;
        }
    }
  }
  return shown;
}

std::string HostStepName(const HostStep& step) {
  std::string name = "line " + std::to_string(step.line) + " (";
  switch (step.kind) {
    case HostStepKind::Expect: name += "expect \"" + HostShowBytes(step.text) + "\""; break;
    case HostStepKind::Send: name += "send \"" + HostShowBytes(step.text) + "\""; break;
    case HostStepKind::Hangup: name += "hangup"; break;
  }
  return name + ")";
}

// The run keeps a pointer to the script, which must outlive it and stay unchanged while it plays.
void HostScriptStart(HostScriptRun& run, const HostScript& script, int64_t nowMs) {
  run = HostScriptRun{};
  run.script = &script;
  run.stepStartMs = nowMs;
}

void HostScriptReceive(HostScriptRun& run, std::string_view bytes) {
  run.pending += bytes;
  // Cuts down to the newest half of the limit rather than to the limit itself, so a flood does not
  // move the whole buffer at every call. An expect can no longer match what was dropped.
  if (run.pending.size() > kPendingMax) run.pending.erase(0, run.pending.size() - kPendingMax / 2);
}

// Passes over as many matched expects as it can in one call, and returns at the first send, hangup
// or wait. The caller must carry out a returned send or hangup, because the run has already moved
// past it.
HostAction HostScriptNext(HostScriptRun& run, int64_t nowMs, bool doorEnded) {
  HostAction action;
  const std::vector<HostStep>& steps = run.script->steps;
  while (run.state == HostScriptState::Running) {
    if (run.next >= steps.size()) {
      const bool hungUp = !steps.empty() && steps.back().kind == HostStepKind::Hangup;
      const int waitMs = hungUp ? steps.back().timeoutMs : run.script->endTimeoutMs;
      if (doorEnded) {
        run.state = HostScriptState::Held;
      } else if (!hungUp && nowMs >= run.stepStartMs + waitMs) {
        // The host's own hang-up steps bound the wait after a hangup.
        Failed(run, "the end of the script: the door was still running " + Seconds(waitMs) +
                        " after the last step");
      } else {
        // After a hangup the deadline moves on with every call and no failure arises here;
        // HostScriptHangupOverdue reports that one.
        action.deadlineMs = hungUp ? nowMs + waitMs : run.stepStartMs + waitMs;
        return action;
      }
      break;
    }
    const HostStep& step = steps[run.next];
    if (step.kind == HostStepKind::Expect) {
      // Searched before the door's end and the deadline are looked at, so text that has already
      // arrived still matches even when both have passed.
      const size_t found = run.pending.find(step.text);
      if (found != std::string::npos) {
        // Bytes after the match stay for the next expect: with "abcabc" pending, expect "bc"
        // leaves "abc".
        run.pending.erase(0, found + step.text.size());
      } else if (doorEnded) {
        Failed(run, HostStepName(step) + ": the door ended before it came");
        break;
      } else if (nowMs >= run.stepStartMs + step.timeoutMs) {
        Failed(run, HostStepName(step) + ": not received within " + Seconds(step.timeoutMs));
        break;
      } else {
        action.deadlineMs = run.stepStartMs + step.timeoutMs;
        return action;
      }
    } else if (doorEnded) {
      Failed(run, HostStepName(step) + ": the door had ended");
      break;
    } else {
      action.kind = step.kind == HostStepKind::Send ? HostActionKind::Send : HostActionKind::Hangup;
      action.text = step.text;
    }
    ++run.next;
    // Each step's wait counts from the moment the step before it was done, not from the start of
    // the script.
    run.stepStartMs = nowMs;
    if (action.kind != HostActionKind::Wait) return action;
  }
  action.kind = HostActionKind::Done;
  return action;
}

void HostScriptHangupOverdue(HostScriptRun& run, int waitedMs) {
  if (run.state != HostScriptState::Running) return;
  // Parsing lets no step follow a hangup, so the last step is the hangup that ran over.
  const HostStep* hangup = run.script->steps.empty() ? nullptr : &run.script->steps.back();
  Failed(run, (hangup ? HostStepName(*hangup) : std::string("the hang-up")) + ": the door was still running " +
                  Seconds(waitedMs) + " after the hang-up");
}

void HostScriptFail(HostScriptRun& run, const std::string& why) {
  // An outcome already reached is kept: a later trouble on the host's side cannot overwrite Held
  // or an earlier failure.
  if (run.state == HostScriptState::Running) Failed(run, why, false);
}
