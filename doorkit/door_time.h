#pragma once
#include <cstdint>

struct Elapsed {
  int32_t hours = 0, minutes = 0, seconds = 0;
};

Elapsed ElapsedSince(int startHour, int startMinute, int startSecond, int hour, int minute,
                     int second);
// The minutes the caller still has, from the clock reading DoorStart took.
int16_t DoorTimeLeft();
