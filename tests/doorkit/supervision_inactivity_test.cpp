// The inactivity limit: a caller who sends nothing while the door waits for
// him is warned once and then the door ends, as it does at the time limit.
#include <gtest/gtest.h>

#include <string>

#include "doorkit/door_log.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "tests/doorkit/supervision_fixture.h"

namespace {

const std::string EndLine = "(*** Inactivity timeout, returning to BBS ***)\r\n\r\n";

std::string Warning(int seconds) {
  return "\r\n(*** Still there? Press a key within " + std::to_string(seconds) +
         (seconds == 1 ? " second" : " seconds") + " or the door closes ***)\r\n";
}

constexpr uint64_t Start = 10 * 3600000ull;

class InactivityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenSupervisedDoor();
    MakeDoorRemote();
    Session.TimeLeft = 30000;  // the time limit stays far away
    Fake.hangUpWhenScriptEnds = false;
    warnedAtMs = 0;
    keys.clear();
    Fake.onIdle = [this] {
      if (warnedAtMs == 0 && Fake.sentToCaller.find("Still there?") != std::string::npos) warnedAtMs = Fake.nowMs;
    };
  }

  // Waits for keys until the door ends; returns the exit code.
  int WaitUntilTheEnd() {
    return ProgramRun([this] {
      for (;;) keys += char(WaitForKey());
    });
  }

  uint64_t warnedAtMs = 0;  // when the warning had been sent, as the next sleep saw it
  std::string keys;
};

struct LimitCase {
  uint16_t limit;
  uint32_t warnAt;  // seconds into the wait; 0: no warning
};

TEST_F(InactivityTest, WarnedOnceThenEndedOnBothChannels) {
  // A minute before the end, or half way for two minutes or less.
  const LimitCase cases[] = {{300, 240}, {3600, 3540}, {65535, 65475}, {121, 61}, {120, 60},
                             {61, 30},   {10, 5},      {2, 1},         {1, 0}};
  for (const LimitCase& c : cases) {
    SCOPED_TRACE("INACTIVITY " + std::to_string(c.limit));
    SetUp();
    Session.InactivitySeconds = c.limit;
    EXPECT_EQ(WaitUntilTheEnd(), 0);
    EXPECT_EQ(Fake.sentToCaller, (c.warnAt ? Warning(c.limit - c.warnAt) : "") + EndLine);
    EXPECT_EQ(Fake.nowMs, Start + c.limit * 1000ull);
    EXPECT_EQ(warnedAtMs, c.warnAt ? Start + c.warnAt * 1000ull : 0);
    EXPECT_NE(ScreenText().find("Inactivity timeout, returning to BBS ***)"), std::string::npos);
    EXPECT_EQ(Session.EndReason, DoorEndReason::Inactivity);
    EXPECT_EQ(Session.EndDetail, "no key for " + std::to_string(c.limit) + " seconds");
  }
}

TEST_F(InactivityTest, OffUnlessSet) {
  FakeCallerBytes("k", 10 * 3600000);
  EXPECT_EQ(WaitForKey(), 'k');
  EXPECT_EQ(Fake.sentToCaller, "");
}

TEST_F(InactivityTest, AlsoWithoutTheStatusLine) {
  Session.StatusLineOn = false;
  Session.InactivitySeconds = 300;
  EXPECT_EQ(WaitUntilTheEnd(), 0);
  EXPECT_EQ(Fake.sentToCaller, Warning(60) + EndLine);
  EXPECT_EQ(Fake.nowMs, Start + 300000);
  EXPECT_EQ(warnedAtMs, Start + 240000);
}

TEST_F(InactivityTest, EachKeyOfTheCallerStartsTheCountAgain) {
  Session.InactivitySeconds = 300;
  FakeCallerBytes("a", 200000);  // before the warning
  FakeCallerBytes("b", 500000);  // after the second wait's warning
  EXPECT_EQ(WaitUntilTheEnd(), 0);
  EXPECT_EQ(keys, "ab");
  // One warning for each idle stretch that reached it.
  EXPECT_EQ(Fake.sentToCaller, Warning(60) + Warning(60) + EndLine);
  EXPECT_EQ(warnedAtMs, Start + 440000);
  EXPECT_EQ(Fake.nowMs, Start + 800000);
}

TEST_F(InactivityTest, TheSysopsKeysCountAsActivity) {
  Session.InactivitySeconds = 300;
  FakeLocalExtended(Scan::Up, 200000);  // no key for the game, but a key
  EXPECT_EQ(WaitUntilTheEnd(), 0);
  EXPECT_EQ(Session.TimeAdjust, 2);
  EXPECT_EQ(warnedAtMs, Start + 440000);
  EXPECT_EQ(Fake.nowMs, Start + 500000);
}

TEST_F(InactivityTest, AHotKeysWholeRunCountsAsActivity) {
  Session.InactivitySeconds = 300;
  FakeLocalExtended(35, 100000);  // ALT-H: the help, left with a key
  FakeLocalKeys("x", 400000);     // long after the caller would have been ended
  EXPECT_EQ(WaitUntilTheEnd(), 0);
  EXPECT_EQ(Fake.nowMs, Start + 700000);
}

TEST_F(InactivityTest, TheDoorsOwnPausesDoNotCount) {
  Session.InactivitySeconds = 300;
  const int code = ProgramRun([] {
    Platform.delay(250000);
    WaitForKey();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Fake.nowMs, Start + 550000);
}

}  // namespace
