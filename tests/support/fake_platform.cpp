/*
 * Stands in for the clock, keyboard, caller's line, speaker and program launcher, with the state
 * of all of them in Fake. HingewayResetForTest replaces Fake and installs the hooks, so scripting
 * a test must come after it. Input waits in a schedule sorted by time until FakeDeliverDue moves
 * it to the keyboard or the caller's queue. The clock stands still except when a delay, an idle
 * wait or FakeSetTime moves it, which makes runs repeatable.
 */
#include "tests/support/fake_platform.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ansi/ansi.h"
#include "comm/comm_port.h"
#include "comm/uart.h"
#include "doorkit/console_utils.h"
#include "doorkit/door_input.h"
#include "doorkit/door_io.h"
#include "doorkit/session.h"
#include "game/game.h"
#include "platform/line/line.h"
#include "platform/pc/pc_io.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"

FakePlatform Fake;

namespace {
// Every test program knows where its sources and build are, also when it is
// run by hand rather than by ctest.
const bool DirectoriesKnown = [] {
  // The final 0 keeps a value that is already in the environment.
  setenv("TUMBLEROCK_SOURCE", TUMBLEROCK_DEFAULT_SOURCE, 0);
  setenv("TUMBLEROCK_BUILD", TUMBLEROCK_DEFAULT_BUILD, 0);
  return true;
}();
}  // namespace

namespace {

TimeOfDay FakeTimeOfDay() {
  constexpr uint64_t DayMs = 24ull * 3600 * 1000;
  // nowMs may run past midnight: 90000000 is 25 hours, which gives 01:00 on the day after the
  // start date.
  const uint64_t dayMs = Fake.nowMs % DayMs;
  TimeOfDay t{int(dayMs / 3600000), int(dayMs / 60000 % 60), int(dayMs / 1000 % 60), int(dayMs / 10 % 100)};
  using namespace std::chrono;
  const year_month_day date{sys_days{year{Fake.year} / Fake.month / Fake.day} + days(int(Fake.nowMs / DayMs))};
  t.year = int(date.year());
  t.month = int(unsigned(date.month()));
  t.day = int(unsigned(date.day()));
  t.steadyMs = Fake.nowMs;
  // The fake clock's zone is UTC.
  t.unixSeconds = int64_t(sys_days(date).time_since_epoch().count()) * 86400 + int64_t(dayMs / 1000);
  return t;
}

bool ScriptEnded() { return Fake.schedule.empty() && !KeyboardKeyPressed() && Fake.callerQueue.empty(); }

void FakeDelay(uint32_t ms) {
  Fake.nowMs += ms;
  FakeDeliverDue();
}

void FakeIdle(uint32_t maxMs) {
  // Runs before the checks below, so a hook can request a stop or script more keys and have it
  // count in this same wait.
  if (Fake.onIdle) Fake.onIdle();
  ProgramCheckTerminate();
  if (ScriptEnded() && Fake.hangUpWhenScriptEnds) {
    KeyboardSetEnded(true);
    Fake.carrier = false;
    return;
  }
  uint64_t until = Fake.nowMs + maxMs;
  // Ends the wait at the next input: with maxMs 1000 and a key due in 200 ms, the clock moves by
  // 200. An overdue entry counts as due now, which keeps the clock from going backwards.
  for (const ScheduledInput& s : Fake.schedule) until = std::min(until, std::max(s.atMs, Fake.nowMs));
  Fake.idledMs += until - Fake.nowMs;
  // Turns a program that waits forever into a failed test.
  if (Fake.idledMs > Fake.idleLimitMs) throw std::runtime_error("the program idled past the test's limit");
  Fake.nowMs = until;
  FakeDeliverDue();
}

void FakePump() { FakeDeliverDue(); }

uint64_t FakeEntropy() { return Fake.entropy; }

void FakeTone(unsigned hertz) { Fake.speaker.push_back({hertz, Fake.nowMs}); }
void FakeSilence() { Fake.speaker.push_back({0, Fake.nowMs}); }
void FakeBell() { ++Fake.bells; }

// A FOSSIL driver whose far side is the test.
void FakeInterrupt14(Registers& r) {
  if (Fake.recordFossilCalls) Fake.fossilCalls.push_back({r.ah(), r.al(), r.dx});
  // Lets a program that only polls the port see bytes that have come due.
  FakeDeliverDue();
  switch (r.ah()) {
    case 0x00: r.ax = 0x6000 | (Fake.carrier ? 0x80 : 0); break;
    case 0x01: Fake.sentToCaller += char(r.al()); r.ax = 0x6000; break;
    case 0x02:
      if (Fake.callerQueue.empty()) {
        r.ax = 0x8000;
      } else {
        r.ax = uint8_t(Fake.callerQueue[0]);
        Fake.callerQueue.erase(0, 1);
      }
      break;
    case 0x03:
      r.ax = uint16_t(((Fake.callerQueue.empty() ? 0 : 1) | 0x60) << 8) | (Fake.carrier ? 0x80 : 0) | 0x08;
      // With a byte waiting and the carrier up this is 0x6188; with an empty queue, 0x6088.
      break;
    case 0x04:
      // Without a driver, ax and bx keep what the program put in them.
      if (Fake.fossilLoaded) r.ax = 0x1954, r.bx = 0x051B;
      break;
    default: break;
  }
}

int FakeInterpreter(const std::vector<std::string>& candidates) {
  Fake.interpreters.push_back(candidates);
  return 0;
}

ChildResult FakeRunProgram(const ChildProgram& program) {
  Fake.programs.push_back(program);
  if (Fake.onProgram) return Fake.onProgram(program);
  ChildResult none;
  none.error = "No such file or directory";
  return none;
}

void Schedule(const std::string& bytes, uint64_t afterMs, bool fromCaller, bool extended) {
  Fake.schedule.push_back({Fake.nowMs + afterMs, bytes, fromCaller, extended});
  // The stable sort keeps pieces due at the same millisecond in the order they were scripted.
  std::stable_sort(Fake.schedule.begin(), Fake.schedule.end(),
                   [](const ScheduledInput& a, const ScheduledInput& b) { return a.atMs < b.atMs; });
  if (afterMs == 0) FakeDeliverDue();
}

}  // namespace

void FakeDeliverDue() {
  while (!Fake.schedule.empty() && Fake.schedule.front().atMs <= Fake.nowMs) {
    // Copied, because the erase destroys the original.
    const ScheduledInput s = Fake.schedule.front();
    Fake.schedule.erase(Fake.schedule.begin());
    if (s.fromCaller)
      Fake.callerQueue += s.bytes;
    else if (s.extended)
      KeyboardPushExtended(uint8_t(s.bytes[0]));
    else
      KeyboardPush(s.bytes);
  }
}

void HingewayResetForTest() {
  Fake = FakePlatform{};
  Platform.timeOfDay = FakeTimeOfDay;
  Platform.delay = FakeDelay;
  Platform.idle = FakeIdle;
  Platform.pumpKeyboard = FakePump;
  Platform.entropy = FakeEntropy;
  Platform.speakerTone = FakeTone;
  Platform.speakerOff = FakeSilence;
  Platform.bell = FakeBell;
  Platform.interrupt14 = FakeInterrupt14;
  Platform.runCommandInterpreter = FakeInterpreter;
  Platform.runProgram = FakeRunProgram;
  // The fake sysop has a terminal while his scripted keys last.
  Platform.sysopHasTerminal = [] { return !KeyboardEnded(); };
  ConsoleTeletype = [](uint8_t c) { Fake.localOutput += char(c); };
  LineCloseAll();
  PcReset();
  KeyboardClear();
  ProgramSetArgs({});
  DoorSessionReset();
  GameStateReset();
  DoorOutput = DoorOutputChannel{};
  DoorOutputHooks = DoorOutputCalls{ShowMorePrompt, nullptr};  // as DoorStart leaves them
  ConsoleReset();
  ConsoleUtilsInit();
  UartInit();
  CommInit();
  AnsiReset();
}

void FakeSetTime(int hour, int minute, int second) {
  // Only sets the clock; input that becomes due is delivered at the next pump, delay or idle wait.
  Fake.nowMs = uint64_t(hour) * 3600000 + uint64_t(minute) * 60000 + uint64_t(second) * 1000;
}

void FakeOpenRemoteDoor() {
  Session.LocalMode = false;
  Session.AnsiEnabled = true;
  Session.LocalColour = true;
  Session.GraphicsLevel = 3;
  Session.TimeLeft = 60;
  Session.StartHour = 10;
  Session.ScreenRows = 25;
  Session.MorePrompt = true;
  Session.LineCount = 1;
  ConsoleWindow(1, 1, 80, 24);
  CommUseFossil();
  CommOpen(1);
  Session.PortOpen = CommOpenOk();
  BindDoorOutput();
}

void FakeLocalKeys(const std::string& bytes, uint64_t afterMs) { Schedule(bytes, afterMs, false, false); }
void FakeLocalExtended(uint8_t scanCode, uint64_t afterMs) {
  Schedule(std::string(1, char(scanCode)), afterMs, false, true);
}
void FakeCallerBytes(const std::string& bytes, uint64_t afterMs) { Schedule(bytes, afterMs, true, false); }

std::string ScreenRow(int row) {
  std::string text = ConsoleRowText(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string ScreenText() {
  std::string all;
  for (int y = 1; y <= Console.rows; ++y) all += ScreenRow(y) + "\n";
  return all;
}

uint8_t ScreenAttr(int column, int row) { return ConsoleAttrAt(column, row); }

TempDir::TempDir() {
  // mkdtemp writes the final name into this array, so it cannot be a constant.
  char pattern[] = "/tmp/tumblerock-test-XXXXXX";
  path = mkdtemp(pattern);
  previous = std::filesystem::current_path();
  std::filesystem::current_path(path);
}

TempDir::~TempDir() {
  // Leaves the directory before it is deleted, so the process is not left in one that no longer
  // exists.
  std::filesystem::current_path(previous);
  std::error_code ec;
  // The form with an error code does not throw on a failed removal.
  std::filesystem::remove_all(path, ec);
}

void TempDir::write(const std::string& name, const std::string& contents) const {
  const std::filesystem::path p = std::filesystem::path(path) / name;
  std::filesystem::create_directories(p.parent_path());
  // Binary mode keeps \r\n and CP437 bytes exactly as given.
  std::ofstream(p, std::ios::binary) << contents;
}

std::string TempDir::read(const std::string& name) const {
  // A missing file reads as an empty string; use exists to tell the two apart.
  std::ifstream in(std::filesystem::path(path) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool TempDir::exists(const std::string& name) const {
  return std::filesystem::exists(std::filesystem::path(path) / name);
}
