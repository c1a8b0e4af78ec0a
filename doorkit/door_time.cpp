/*
 * Turns two clock readings into elapsed hours, minutes and seconds, then takes the whole minutes
 * from the caller's adjusted allowance.
 */
#include "doorkit/door_time.h"

#include "doorkit/session.h"
#include "platform/platform.h"

Elapsed ElapsedSince(int startHour, int startMinute, int startSecond, int hour, int minute,
                     int second) {
  // From 23:50:00 to 0:10:00, hour becomes 24, t is 1200 and the result is 20 minutes.
  if (hour < startHour) hour += 24;  // the clock passed midnight
  const int32_t t = (hour * 3600 + minute * 60 + second) -
                    (startHour * 3600 + startMinute * 60 + startSecond);
  Elapsed e;
  e.hours = t >= 3600 ? t / 3600 : 0;
  const int32_t r = t - (t / 3600) * 3600;
  e.minutes = r >= 60 ? r / 60 : 0;
  e.seconds = r - (r / 60) * 60;
  return e;
}

int16_t DoorTimeLeft() {
  const TimeOfDay now = Platform.timeOfDay();
  const Elapsed e = ElapsedSince(Session.StartHour, Session.StartMinute, Session.StartSecond,
                                 now.hour, now.minute, now.second);
  // Leftover seconds are dropped: 59 seconds cost nothing.
  return int16_t(Session.TimeLeft + Session.TimeAdjust - (e.hours * 60 + e.minutes));
}
