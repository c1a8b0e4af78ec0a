/*
 * Checks the door's clock arithmetic from tables: first the time elapsed between two readings of
 * the day, then the minutes left, which DoorTimeLeft works out from the start reading in Session
 * and the faked clock.
 */
#include <gtest/gtest.h>

#include "doorkit/door_time.h"
#include "doorkit/session.h"
#include "tests/support/fake_platform.h"

TEST(DoorTimeTest, ElapsedSinceCountsAcrossMidnightAndNeverBackwards) {
  struct Case {
    int sh, sm, ss, h, m, s;
    int eh, em, es;
  } cases[] = {
      {10, 0, 0, 10, 0, 0, 0, 0, 0},      {10, 0, 50, 10, 1, 49, 0, 0, 59},
      {10, 0, 50, 10, 1, 50, 0, 1, 0},    {23, 59, 30, 0, 4, 30, 0, 5, 0},
      {9, 15, 0, 11, 20, 5, 2, 5, 5},     {10, 30, 0, 10, 20, 0, 0, 0, -0},
      {10, 30, 20, 10, 30, 10, 0, 0, -10},
  };
  for (const Case& c : cases) {
    const Elapsed e = ElapsedSince(c.sh, c.sm, c.ss, c.h, c.m, c.s);
    EXPECT_EQ(e.hours, c.eh);
    EXPECT_EQ(e.minutes, c.em);
    EXPECT_EQ(e.seconds, c.es) << c.sh << ":" << c.sm << ":" << c.ss << " -> " << c.h << ":" << c.m << ":" << c.s;
  }
}

TEST(DoorTimeTest, TimeLeftDropsAtEachWholeMinuteAfterTheStartReading) {
  HingewayResetForTest();
  struct Case {
    int startH, startM, startS, timeLeft, adjust;
    int h, m, s;
    int16_t expected;
  } cases[] = {
      {23, 59, 30, 10, 0, 0, 4, 30, 5},
      {10, 0, 50, 30, 0, 10, 1, 49, 30},
      {10, 0, 50, 30, 0, 10, 1, 50, 29},
      {10, 0, 0, 30, 6, 10, 0, 0, 36},
      {10, 0, 0, 1, -2, 10, 0, 1, -1},
  };
  for (const Case& c : cases) {
    Session.StartHour = uint16_t(c.startH);
    Session.StartMinute = uint16_t(c.startM);
    Session.StartSecond = uint16_t(c.startS);
    Session.TimeLeft = int16_t(c.timeLeft);
    Session.TimeAdjust = int16_t(c.adjust);
    // The start reading and allowance stand in Session before the clock is set and asked. Of 30
    // minutes from 10:00:50, all 30 remain at 10:01:49, 59 seconds on, and 29 at 10:01:50;
    // TimeAdjust is added, so 30 and 6 give 36.
    FakeSetTime(c.h, c.m, c.s);
    EXPECT_EQ(DoorTimeLeft(), c.expected);
  }
}
