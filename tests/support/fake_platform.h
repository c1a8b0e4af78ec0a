// Fakes for the platform seam: a clock the test controls, scripted local keys
// and caller bytes, a recording FOSSIL driver and a recording speaker. Every
// test starts from HingewayResetForTest().
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

struct ScheduledInput {
  uint64_t atMs;       // fake milliseconds since midnight
  std::string bytes;
  bool fromCaller;     // the caller's line; else the local keyboard
  bool extended;       // local extended key: bytes holds the scan code
};

struct FossilCall {
  uint8_t function;
  uint8_t al;
  uint16_t dx;
};

struct SpeakerEvent {
  unsigned hertz;      // 0: silence
  uint64_t atMs;
};

struct FakePlatform {
  uint64_t nowMs = 10 * 3600 * 1000;  // 10:00:00.000
  int year = 2026, month = 12, day = 16;  // the date nowMs counts from (its midnight)
  uint64_t entropy = 12345;
  std::vector<ScheduledInput> schedule;
  // The caller's side of the recording FOSSIL.
  std::string sentToCaller;
  std::string callerQueue;  // bytes waiting for the door to read
  bool carrier = true;
  bool fossilLoaded = true;
  std::vector<FossilCall> fossilCalls;
  bool recordFossilCalls = false;
  std::vector<SpeakerEvent> speaker;
  std::vector<std::vector<std::string>> interpreters;  // candidates the shell hot key started with
  // Programs the door ran through Platform.runProgram, and what running one
  // does; without onProgram none can be started.
  std::vector<ChildProgram> programs;
  std::function<ChildResult(const ChildProgram&)> onProgram;
  int bells = 0;
  std::string localOutput;  // every byte written to the local console, in order
  // When nothing more is scripted, an idle wait hangs up: the keyboard ends
  // and the carrier drops, so every scripted run comes to an end.
  bool hangUpWhenScriptEnds = true;
  uint64_t idleLimitMs = 48ull * 3600 * 1000;  // a run that idles longer is stuck
  uint64_t idledMs = 0;
  std::function<void()> onIdle;  // called at every idle wait (tests may look at the screen)
};

extern FakePlatform Fake;

// Resets every process-wide record of the door, the game and the platform
// and installs the fakes.
void HingewayResetForTest();

void FakeSetTime(int hour, int minute, int second);
// A remote door as a drop file and DoorStart leave it, on the recording FOSSIL:
// ANSI colour, 60 minutes from 10:00:00, the window above the status row,
// COM1 open, DoorOutput bound.
void FakeOpenRemoteDoor();
void FakeLocalKeys(const std::string& bytes, uint64_t afterMs = 0);
void FakeLocalExtended(uint8_t scanCode, uint64_t afterMs = 0);
void FakeCallerBytes(const std::string& bytes, uint64_t afterMs = 0);
// Moves scheduled input that is due into the queues.
void FakeDeliverDue();

// The local screen as text: one row, or all rows joined with '\n'.
std::string ScreenRow(int row);
std::string ScreenText();
uint8_t ScreenAttr(int column, int row);

// A fresh empty directory as the current directory for one test.
struct TempDir {
  std::string path;
  std::string previous;
  TempDir();
  ~TempDir();
  void write(const std::string& name, const std::string& contents) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
};
