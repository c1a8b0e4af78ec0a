// A clock that is never set, for the platform's own bounds on waits.
#pragma once
#include <time.h>

#include <cstdint>

inline uint64_t SteadyUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

inline uint64_t SteadyMs() { return SteadyUs() / 1000u; }
