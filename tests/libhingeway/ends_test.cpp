// Every end is right: a caller who hangs up or runs out of time is noticed
// by every call that writes to him or looks for his keys, not only by a key
// wait; the exit hook runs before the kit's exit steps and its pauses are
// short; a return from main or exit() tells the hook and the log the code the
// process ends with; the C++ face's hook goes with its session object.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "doorkit/session.h"
#include "hingeway/hingeway.hpp"
#include "tests/libhingeway/library_fixture.h"

namespace {

// The door log's last line from its "end:" on ("" when it is no end line).
std::string LogEnd(const TempDir& dir) {
  std::string log = dir.read("door.log");
  if (!log.empty() && log.back() == '\n') log.pop_back();
  const std::string last = log.substr(log.rfind('\n') + 1);
  const size_t end = last.find("end: ");
  return end == std::string::npos ? std::string() : last.substr(end);
}

// A call that does not wait for a key.
struct OutputCall {
  const char* name;
  int (*call)(hw_session*);
};

const OutputCall OutputCalls[] = {
    {"hw_write", [](hw_session* s) { return hw_write(s, "x"); }},
    {"hw_write_bytes", [](hw_session* s) { return hw_write_bytes(s, "xy", 2); }},
    {"hw_write_line", [](hw_session* s) { return hw_write_line(s, "x"); }},
    {"hw_printf", [](hw_session* s) { return hw_printf(s, "%d", 42); }},
    {"hw_color", [](hw_session* s) { return hw_color(s, HW_YELLOW); }},
    {"hw_background", [](hw_session* s) { return hw_background(s, HW_BLUE); }},
    {"hw_goto", [](hw_session* s) { return hw_goto(s, 10, 10); }},
    {"hw_clear_screen", [](hw_session* s) { return hw_clear_screen(s); }},
    {"hw_clear_line", [](hw_session* s) { return hw_clear_line(s); }},
    {"hw_play_music", [](hw_session* s) { return hw_play_music(s, "T120 C"); }},
    {"hw_pause", [](hw_session* s) { return hw_pause(s, 100); }},
    {"hw_key_waiting", [](hw_session* s) { return hw_key_waiting(s); }},
    {"hw_show_file", [](hw_session* s) { return hw_show_file(s, "HELLO.ANS"); }},
};

// How the caller goes: what is done to him, the reason the hook hears and
// the door log's end line.
struct Going {
  const char* name;
  void (*go)();
  int reason;
  const char* logEnd;
};

const Going Goings[] = {
    {"hang-up", [] { Fake.carrier = false; }, HW_END_CARRIER_LOST, "end: carrier lost, exit code 0"},
    {"time out", [] { Fake.nowMs += 3 * 60000; }, HW_END_TIME_LIMIT, "end: time limit, exit code 0"},
    {"signal", [] { ProgramRequestTerminate(); }, HW_END_SIGNAL, "end: end requested, exit code 0"},
};

TEST_F(LibraryTest, EveryCallThatWritesOrLooksNoticesACallerWhoIsGone) {
  for (const Going& g : Goings) {
    for (const OutputCall& c : OutputCalls) {
      SCOPED_TRACE(std::string(g.name) + " in " + c.name);
      TearDown();
      SetUp();
      WriteDoor({}, 2);
      dir.write("HELLO.ANS", "Hello\r\n");
      Fake.hangUpWhenScriptEnds = false;
      hw_session* s = Start();
      EXPECT_GE(c.call(s), 0) << "the call works while the caller is there";
      g.go();
      EXPECT_EQ(EndedBy([&] { c.call(s); }), 0);
      ASSERT_EQ(exits.size(), 1u);
      EXPECT_EQ(exits[0].reason, g.reason);
      EXPECT_EQ(LogEnd(dir), g.logEnd);
    }
  }
}

TEST_F(LibraryTest, AHangUpInTheMiddleOfAPauseEndsItThen) {
  WriteDoor();
  hw_session* s = Start();
  static uint64_t hangUpAt;
  static void (*fakeDelay)(uint32_t);
  fakeDelay = Platform.delay;
  hangUpAt = Fake.nowMs + 5000;
  Platform.delay = [](uint32_t ms) {
    fakeDelay(ms);
    if (Fake.nowMs >= hangUpAt) Fake.carrier = false;
  };
  EXPECT_EQ(EndedBy([&] { hw_pause(s, 60000); }), 0);
  EXPECT_LE(Fake.nowMs - hangUpAt, uint64_t(HwPauseSliceMs));
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].reason, HW_END_CARRIER_LOST);
}

TEST_F(LibraryTest, TheExitHookRunsBeforeTheKitsExitSteps) {
  WriteDoor();
  static struct Seen {
    TempDir* dir;
    bool portOpen = false;
    std::string log;
  } seen;
  seen = Seen{&dir};
  hw_session* s = hw_new();
  hw_set_exit_hook(
      s,
      [](hw_session*, int, int, void*) {
        seen.portOpen = Session.PortOpen;
        seen.log = seen.dir->read("door.log");
      },
      nullptr);
  char name[] = "door";
  char* argv[] = {name, nullptr};
  ASSERT_EQ(hw_start(s, 1, argv, "TEST.CTL"), HW_OK);
  EXPECT_EQ(EndedBy([&] { hw_end(s, 0); }), 0);
  EXPECT_TRUE(seen.portOpen) << "the caller's line is still open in the hook";
  EXPECT_NE(seen.log.find("start: "), std::string::npos);
  EXPECT_EQ(seen.log.find("end: "), std::string::npos) << "the end line comes after the hook";
  EXPECT_EQ(LogEnd(dir), "end: normal, exit code 0");
  EXPECT_FALSE(Session.PortOpen);
}

// The exit hook's pauses: (reason the session ends with, what the hook's
// three pauses of a minute and a piece of music take together).
TEST_F(LibraryTest, TheExitHooksPausesAreShortAndNoneForACallerWhoIsGone) {
  struct PauseCase {
    const char* name;
    bool hangUp;
    uint64_t tookMs;
  } cases[] = {
      {"a caller who is there", false, HwHookPauseMs},
      {"a caller who hung up", true, 0},
  };
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    WriteDoor();
    static std::vector<int> results;
    static uint64_t took;
    results.clear();
    hw_session* s = hw_new();
    hw_set_exit_hook(
        s,
        [](hw_session* s, int, int, void*) {
          const uint64_t before = Fake.nowMs;
          for (int i = 0; i < 3; ++i) results.push_back(hw_pause(s, 60000));
          results.push_back(hw_play_music(s, "T32 L1 CCCC"));
          took = Fake.nowMs - before;
        },
        nullptr);
    char name[] = "door";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(hw_start(s, 1, argv, "TEST.CTL"), HW_OK);
    if (c.hangUp) {
      Fake.carrier = false;
      EXPECT_EQ(EndedBy([&] { hw_read_key(s, HW_WAIT); }), 0);
    } else {
      EXPECT_EQ(EndedBy([&] { hw_end(s, 0); }), 0);
    }
    EXPECT_EQ(results, (std::vector<int>{HW_OK, HW_OK, HW_OK, HW_OK}));
    EXPECT_EQ(took, c.tookMs);
  }
}

TEST_F(LibraryTest, MusicOnTheSysopsSpeakerPlaysAMinuteAtMost) {
  WriteDoor();
  hw_session* s = Start();
  const uint64_t before = Fake.nowMs;
  // Tempo 32, whole notes: 7.5 seconds each; 30 of them would take minutes.
  EXPECT_EQ(hw_play_music(s, ("T32 L1 " + std::string(30, 'C')).c_str()), HW_OK);
  EXPECT_EQ(Fake.nowMs - before, 60000u);
  EXPECT_EQ(Fake.speaker.back().hertz, 0u) << "silent afterwards";
  EXPECT_NE(Fake.sentToCaller.find("\x1b[MT32 L1 CCCCCCCCCC"), std::string::npos) << "the caller gets it all";
}

// A C++ door whose session object is gone before the process ends (main
// returned without end()): its hook, which may use main's locals, is not
// called; the session still ends properly, with the process's code.
void CppSessionGoneBeforeExit() {
  {
    auto door = std::make_unique<hingeway::session>();
    std::string farewell = "hook";
    door->on_exit([&farewell](int reason, int code) { std::fprintf(stderr, "%s %d %d\n", farewell.c_str(), reason, code); });
    char name[] = "door";
    char* argv[] = {name, nullptr};
    door->start(1, argv, "TEST.CTL");
  }
  std::exit(6);
}

TEST_F(LibraryTest, TheCppSessionsHookGoesWithTheSessionObject) {
  WriteDoor();
  HwProcessExit = realExit;
  EXPECT_EXIT(CppSessionGoneBeforeExit(), ::testing::ExitedWithCode(6), "^$");
  EXPECT_EQ(LogEnd(dir), "end: normal, exit code 6");
}

TEST_F(LibraryTest, TheExitHookCanBeTakenAwayWhileTheSessionRuns) {
  WriteDoor();
  hw_session* s = Start();
  EXPECT_EQ(hw_set_exit_hook(s, nullptr, nullptr), HW_OK);
  EXPECT_EQ(EndedBy([&] { hw_end(s, 2); }), 2);
  EXPECT_TRUE(exits.empty());
}

}  // namespace
