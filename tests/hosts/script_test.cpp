// The scripted caller: its lines (escapes, comments, errors named by line)
// and a run against what arrives, on a clock the test holds.
#include "hosts/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The check is EXPECT_TRUE because gtest's ASSERT_ macros need a function returning void. A text
// that fails to parse therefore marks the test as failed but still hands back whatever the script
// holds, so a caller that indexes steps should check their number first.
HostScript Parse(const std::string& text) {
  HostScript script;
  std::string error;
  EXPECT_TRUE(HostParseScript(text, script, error)) << error;
  return script;
}

// Line numbers count blank and comment lines, and CRLF and bare LF both end a line. A timeout line
// makes no step of its own: it sets the limit for the steps after it, up to the next timeout line.
TEST(HostScriptParse, StepsWithTheirTextLinesAndTimeouts) {
  const HostScript s = Parse(
      "# Tumblerock's first prompt\r\n"
      "expect Do you have ANSI (Y/n): \r\n"
      "\r\n"
      "  send Y\r\n"
      "timeout 2.5\n"
      "\t# indented comment\n"
      "expect \\e[14;4f\\x41\\\\\\t\\r\\n\n"
      "send \\r\n"
      "timeout 30\n"
      "hangup\n");
  // ASSERT stops the test here, since the indexing below would run past the end of a shorter
  // vector.
  ASSERT_EQ(s.steps.size(), 5u);
  EXPECT_EQ(s.steps[0].kind, HostStepKind::Expect);
  EXPECT_EQ(s.steps[0].text, "Do you have ANSI (Y/n): ");  // the trailing blank counts
  EXPECT_EQ(s.steps[0].line, 2);
  // No timeout line comes before this step, so it has the default of 10 s.
  EXPECT_EQ(s.steps[0].timeoutMs, 10000);
  EXPECT_EQ(s.steps[1].kind, HostStepKind::Send);
  EXPECT_EQ(s.steps[1].text, "Y");
  EXPECT_EQ(s.steps[1].line, 4);
  // The C++ compiler halves the backslashes first, so the script itself reads
  // \e[14;4f\x41\\\t\r\n. The parser then turns \x41 into A and the doubled backslash into one.
  EXPECT_EQ(s.steps[2].text, "\x1b[14;4fA\\\t\r\n");
  EXPECT_EQ(s.steps[2].timeoutMs, 2500);
  EXPECT_EQ(s.steps[3].text, "\r");
  EXPECT_EQ(s.steps[4].kind, HostStepKind::Hangup);
  EXPECT_EQ(s.steps[4].timeoutMs, 30000);
  EXPECT_EQ(s.steps[4].line, 10);
  // The wait after the last step has its own limit, taken from the last timeout line: 30 s becomes
  // 30000 ms.
  EXPECT_EQ(s.endTimeoutMs, 30000);
}

TEST(HostScriptParse, EmptyScriptAndOneWithoutAFinalLineEnd) {
  EXPECT_TRUE(Parse("").steps.empty());
  EXPECT_TRUE(Parse("# nothing\n\n").steps.empty());
  const HostScript s = Parse("send x");
  ASSERT_EQ(s.steps.size(), 1u);
  EXPECT_EQ(s.steps[0].text, "x");
}

// Messages are compared whole, so a change of wording in the parser needs the same change here.
// Where the bad line is the second, the row shows that the number is the failing line's and not a
// constant.
TEST(HostScriptParse, ErrorsNameTheLine) {
  const struct {
    const char* text;
    const char* error;
  } rows[] = {
      {"expect a\nsned b\n", "line 2: \"sned\" is not expect, send, hangup or timeout"},
      {"expect\n", "line 1: expect needs a text"},
      {"send \n", "line 1: send needs a text"},
      {"send \\q\n", "line 1: \\q is no escape (\\r \\n \\t \\e \\\\ \\xHH)"},
      {"\nsend \\x4\n", "line 2: \\x needs two hexadecimal digits"},
      {"send \\xZZ\n", "line 1: \\x needs two hexadecimal digits"},
      {"send abc\\\n", "line 1: a \\ at the end of the line (\\\\ is a backslash)"},
      {"timeout 0\n", "line 1: timeout needs seconds above 0, up to 3600 (such as 10 or 0.5)"},
      {"timeout -1\n", "line 1: timeout needs seconds above 0, up to 3600 (such as 10 or 0.5)"},
      {"timeout 10s\n", "line 1: timeout needs seconds above 0, up to 3600 (such as 10 or 0.5)"},
      {"timeout 3601\n", "line 1: timeout needs seconds above 0, up to 3600 (such as 10 or 0.5)"},
      {"timeout 1.\n", "line 1: timeout needs seconds above 0, up to 3600 (such as 10 or 0.5)"},
      {"timeout 0.0004\n", "line 1: timeout needs seconds above 0, up to 3600 (such as 10 or 0.5)"},
      {"timeout\n", "line 1: timeout needs seconds above 0, up to 3600 (such as 10 or 0.5)"},
      {"hangup now\n", "line 1: hangup takes nothing after it"},
      {"hangup\nexpect bye\n", "line 2: nothing can follow hangup"},
      {"Expect a\n", "line 1: \"Expect\" is not expect, send, hangup or timeout"},
  };
  // Script and error are fresh for each row, so an error left by one row can't satisfy the next.
  for (const auto& row : rows) {
    HostScript script;
    std::string error;
    EXPECT_FALSE(HostParseScript(row.text, script, error)) << row.text;
    EXPECT_EQ(error, row.error) << row.text;
  }
  HostScript script;
  std::string error;
  // The text alone is exactly kHostScriptLineMax long and is still refused, so the limit counts
  // the word send and its blank too: 5 characters more.
  EXPECT_FALSE(HostParseScript("send " + std::string(kHostScriptLineMax, 'x') + "\n", script, error));
  EXPECT_EQ(error, "line 1: longer than 4096 characters");
  // Both ends of the accepted range. 0.001 s is 1 ms, the smallest step of the clock, while the
  // 0.0004 s refused above is less than that. The later line wins, hence 1.
  EXPECT_TRUE(HostParseScript("timeout 3600\ntimeout 0.001\n", script, error)) << error;
  EXPECT_EQ(script.endTimeoutMs, 1);
}

TEST(HostScriptParse, BytesAreShownAsAScriptWritesThem) {
  // A byte with a short escape is shown by it, and other unprintable ones as \x with two capital
  // hexadecimal digits. The backslash is doubled, so the result can go back into a script
  // unchanged.
  EXPECT_EQ(HostShowBytes("Y/n): \x1b[0m\r\n\t\\\x01\xff"), "Y/n): \\e[0m\\r\\n\\t\\\\\\x01\\xFF");
  // The kind is left unset, which the first name below relies on: a new HostStep is an Expect.
  HostStep step;
  step.line = 7;
  step.text = "Enter\r";
  EXPECT_EQ(HostStepName(step), "line 7 (expect \"Enter\\r\")");
  step.kind = HostStepKind::Hangup;
  // The step still holds its text from before, but a hangup is named without one.
  EXPECT_EQ(HostStepName(step), "line 7 (hangup)");
}

// ---- runs -------------------------------------------------------------------

struct Runner {
  HostScript script;
  HostScriptRun run;
  // Starting away from 0 tells a deadline on the clock from a bare duration: the default 10 s
  // gives 11000 here, not 10000.
  int64_t now = 1000;
  // Members are set up in the order they are declared, so script, run and now are all ready when
  // the body starts the run.
  explicit Runner(const std::string& text) : script(Parse(text)) { HostScriptStart(run, script, now); }
  HostAction Next(bool doorEnded = false) { return HostScriptNext(run, now, doorEnded); }
};

TEST(HostScriptRun, ExpectMatchesAcrossPiecesAndOnlyAfterTheLastMatch) {
  Runner r("expect Do you have ANSI\nsend Y\nexpect ANSI\n");
  EXPECT_EQ(r.Next().kind, HostActionKind::Wait);
  HostScriptReceive(r.run, "\x1b[2JDo you ha");
  EXPECT_EQ(r.Next().kind, HostActionKind::Wait);
  HostScriptReceive(r.run, "ve ANSI (Y/n): ");
  // One call both completes the expect and returns the send after it. A matched expect gives the
  // host nothing to do, so it is not reported by an action.
  const HostAction send = r.Next();
  ASSERT_EQ(send.kind, HostActionKind::Send);
  EXPECT_EQ(send.text, "Y");
  // "ANSI" was consumed by the first match: the second needs a new one.
  HostAction wait = r.Next();
  EXPECT_EQ(wait.kind, HostActionKind::Wait);
  EXPECT_EQ(wait.deadlineMs, r.now + 10000);
  HostScriptReceive(r.run, "Y\r\nANSI on");
  // The last step done, the caller waits for the door's end.
  EXPECT_EQ(r.Next().kind, HostActionKind::Wait);
  // With no hangup in the script, the door's own end is what completes the run as Held.
  EXPECT_EQ(r.Next(true).kind, HostActionKind::Done);
  EXPECT_EQ(r.run.state, HostScriptState::Held);
}

TEST(HostScriptRun, TextThatNeverComesFailsNamingTheStep) {
  Runner r("timeout 3\nexpect Vault\n");
  HostScriptReceive(r.run, "something else");
  // Next has not been called yet, so the 3 s must count from HostScriptStart at 1000. At 3999 the
  // step still waits, and at exactly 4000 it fails.
  r.now += 2999;
  EXPECT_EQ(r.Next().kind, HostActionKind::Wait);
  r.now += 1;
  EXPECT_EQ(r.Next().kind, HostActionKind::Done);
  EXPECT_EQ(r.run.state, HostScriptState::Failed);
  EXPECT_EQ(r.run.failure, "line 2 (expect \"Vault\"): not received within 3 s");
  EXPECT_TRUE(r.run.failedAtStep);
}

TEST(HostScriptRun, TheDoorEndingBeforeTheTextFailsAtOnce) {
  Runner r("expect Vault\n");
  // The clock has not moved, so this failure comes from the door's end and not from the 10 s
  // limit.
  EXPECT_EQ(r.Next(true).kind, HostActionKind::Done);
  EXPECT_EQ(r.run.failure, "line 1 (expect \"Vault\"): the door ended before it came");
  // What came before the end still matches.
  Runner held("expect Bye\n");
  HostScriptReceive(held.run, "Bye");
  // Received text is matched before the door's end is judged. In the other order, a door that says
  // goodbye and exits at once would fail the script.
  EXPECT_EQ(held.Next(true).kind, HostActionKind::Done);
  EXPECT_EQ(held.run.state, HostScriptState::Held);
  Runner send("send x\n");
  send.Next(true);
  EXPECT_EQ(send.run.failure, "line 1 (send \"x\"): the door had ended");
}

TEST(HostScriptRun, HangupThenTheHostWaitsForTheDoor) {
  Runner r("send q\ntimeout 4\nhangup\n");
  EXPECT_EQ(r.Next().kind, HostActionKind::Send);
  // Each call moves on by one action, so the hangup is handed out once and the calls after it
  // answer Wait.
  EXPECT_EQ(r.Next().kind, HostActionKind::Hangup);
  r.now += 100000;  // the host's own bound ends the wait, not the script
  EXPECT_EQ(r.Next().kind, HostActionKind::Wait);
  // The host measures this wait itself and reports it in milliseconds; 4000 is worded as 4 s.
  HostScriptHangupOverdue(r.run, 4000);
  EXPECT_EQ(r.run.state, HostScriptState::Failed);
  EXPECT_EQ(r.run.failure, "line 3 (hangup): the door was still running 4 s after the hang-up");
  Runner ended("hangup\n");
  EXPECT_EQ(ended.Next().kind, HostActionKind::Hangup);
  EXPECT_EQ(ended.Next(true).kind, HostActionKind::Done);
  EXPECT_EQ(ended.run.state, HostScriptState::Held);
}

TEST(HostScriptRun, WithoutHangupTheDoorMustEndWithinTheTimeout) {
  Runner r("timeout 0.5\nexpect Bye\n");
  HostScriptReceive(r.run, "Bye");
  // This call matches Bye and starts the wait for the door's end at 1000, so the limit of 500 ms
  // falls at 1500. No step is left to blame then, and the failure names the end of the script.
  EXPECT_EQ(r.Next().kind, HostActionKind::Wait);
  r.now += 500;
  EXPECT_EQ(r.Next().kind, HostActionKind::Done);
  EXPECT_EQ(r.run.failure, "the end of the script: the door was still running 0.5 s after the last step");
}

TEST(HostScriptRun, AFloodIsHeldToABoundAndTheEndOfItStillMatches) {
  Runner r("expect THE END\n");
  // 64 pieces of 65536 bytes make 4 MiB, four times the bound checked below. Next is not called in
  // between, so receiving has to do the trimming itself, and it must drop the oldest bytes for THE
  // END to match.
  for (int i = 0; i < 64; ++i) HostScriptReceive(r.run, std::string(65536, 'x'));
  EXPECT_LE(r.run.pending.size(), size_t(1 << 20));
  HostScriptReceive(r.run, "THE END");
  EXPECT_EQ(r.Next(true).kind, HostActionKind::Done);
  EXPECT_EQ(r.run.state, HostScriptState::Held);
}

TEST(HostScriptRun, AStopFailsTheRunOnceWithItsReason) {
  Runner r("expect x\n");
  // The first reason stays: a later failure must not hide what ended the run. Nothing went wrong
  // at a step, so failedAtStep stays false, unlike after a time-out.
  HostScriptFail(r.run, "hingeway-host was stopped (SIGTERM)");
  HostScriptFail(r.run, "another reason");
  EXPECT_EQ(r.run.failure, "hingeway-host was stopped (SIGTERM)");
  EXPECT_FALSE(r.run.failedAtStep);
  EXPECT_EQ(r.Next().kind, HostActionKind::Done);
}

}  // namespace
