// The session's life through the C interface: start from the command line,
// the control file and the drop file; the accessors; every end running the
// exit hook once with its reason and the kit's exit steps; the hooks.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "doorkit/session.h"
#include "platform/process/process.h"
#include "platform/terminal/keyboard.h"
#include "tests/libhingeway/library_fixture.h"

namespace {

// Cuts the text at each '\n' and returns the pieces without it. Whatever follows the last '\n' is
// dropped, so "a\nb" gives only "a", and empty text gives an empty list. A '\r' before the '\n'
// stays in its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The step searches from start as the body has just moved it, one past the newline found;
  // searching from end would find the same newline again and never stop. An empty line has end
  // equal to start and gives an empty string.
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The door log's events, without the date, time and node.
std::vector<std::string> LogEvents(const TempDir& dir) {
  std::vector<std::string> events;
  for (const std::string& line : Lines(dir.read("door.log"))) {
    // " node " is six characters long, so node + 6 is where the node number begins, and the event
    // begins after the next space: "... node 3 end: normal" gives "end: normal". A line without "
    // node " is kept whole.
    const size_t node = line.find(" node ");
    events.push_back(node == std::string::npos ? line : line.substr(line.find(' ', node + 6) + 1));
  }
  return events;
}

TEST_F(LibraryTest, StartReadsTheDropFileAndTheAccessorsTellIt) {
  WriteDoor({}, 45, true, 3);
  hw_session* s = Start();
  EXPECT_STREQ(hw_user_first_name(s), "JANE");
  EXPECT_STREQ(hw_user_last_name(s), "PUBLIC");
  EXPECT_STREQ(hw_user_name(s), "JANE PUBLIC");
  EXPECT_STREQ(hw_sysop_first_name(s), "Alder");
  EXPECT_STREQ(hw_sysop_last_name(s), "Finch");
  EXPECT_STREQ(hw_bbs_name(s), "The Test BBS");
  EXPECT_EQ(hw_node(s), 3);
  EXPECT_EQ(hw_access_level(s), 20);
  EXPECT_EQ(hw_minutes_left(s), 45);
  EXPECT_EQ(hw_ansi(s), 1);
  EXPECT_EQ(hw_local(s), 0);
  EXPECT_EQ(hw_speed(s), 38400);
  EXPECT_EQ(hw_user_record(s), 7);
  EXPECT_EQ(hw_drop_file(s), HW_DROP_DOOR32_SYS);
  EXPECT_STREQ(hw_drop_file_name(s), "DOOR32.SYS");
  // The clock runs: a minute later the caller has a minute less.
  Fake.nowMs += 60000;
  // Time here is the fake clock, moved by hand: 60000 ms on, 45 minutes become 44 without any real
  // waiting.
  EXPECT_EQ(hw_minutes_left(s), 44);
  EXPECT_EQ(hw_set_program_name(s, "Wall v1.0"), HW_OK);
  EXPECT_EQ(Session.ProgramName, "Wall v1.0");
}

TEST_F(LibraryTest, ALogonAtTheSysopsKeyboardIsLocalAndHasNoDropFile) {
  // SYSOP needs no drop file, so none is written. The caller's name is then built from the two
  // sysop lines, in upper case: Alder Finch becomes ALDER FINCH.
  dir.write("TEST.CTL", "BBSTYPE SYSOP\r\nSYSOPFIRST Alder\r\nSYSOPLAST Finch\r\n");
  hw_session* s = Start();
  EXPECT_EQ(hw_local(s), 1);
  EXPECT_EQ(hw_drop_file(s), HW_DROP_NONE);
  EXPECT_STREQ(hw_drop_file_name(s), "");
  EXPECT_STREQ(hw_user_name(s), "ALDER FINCH");
  EXPECT_EQ(hw_speed(s), 0);
  // With no drop file there is no user record, which is told as -1; the same value stands before
  // the start.
  EXPECT_EQ(hw_user_record(s), -1);
}

// Text accessors give an empty string here and not a null pointer, so a door can print them at any
// time. Calls that need a running session answer HW_ESTATE.
TEST_F(LibraryTest, BeforeTheStartEveryAccessorIsEmptyAndEveryCallRefused) {
  hw_session* s = hw_new();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(hw_new(), nullptr) << "one session per process";
  EXPECT_STREQ(hw_user_first_name(s), "");
  EXPECT_STREQ(hw_user_name(s), "");
  EXPECT_STREQ(hw_bbs_name(s), "");
  EXPECT_STREQ(hw_drop_file_name(s), "");
  EXPECT_EQ(hw_node(s), 0);
  EXPECT_EQ(hw_minutes_left(s), 0);
  EXPECT_EQ(hw_user_record(s), -1);
  EXPECT_EQ(hw_write(s, "x"), HW_ESTATE);
  EXPECT_EQ(hw_read_key(s, 0), HW_ESTATE);
  EXPECT_EQ(hw_log(s, "x"), HW_ESTATE);
  EXPECT_EQ(hw_end(s, 0), HW_ESTATE);
  hw_records* r = nullptr;
  EXPECT_EQ(hw_records_open(s, "WALL.DAT", 10, &r), HW_ESTATE);
  EXPECT_EQ(r, nullptr);
  EXPECT_TRUE(Fake.sentToCaller.empty());
  // Another pointer is no session.
  hw_session* other = reinterpret_cast<hw_session*>(&exits);
  // The address of exits is valid but was not handed out by hw_new, so a check for null alone
  // would not refuse it.
  EXPECT_EQ(hw_start(other, 0, nullptr, "TEST.CTL"), HW_EINVAL);
  EXPECT_EQ(hw_start(nullptr, 0, nullptr, "TEST.CTL"), HW_EINVAL);
  EXPECT_EQ(hw_start(s, 0, nullptr, nullptr), HW_EINVAL);
  // Each of these calls has one thing wrong: no control file name, one argument counted but no
  // array to hold it, and a control file name of 256 characters.
  EXPECT_EQ(hw_start(s, 1, nullptr, "TEST.CTL"), HW_EINVAL);
  EXPECT_EQ(hw_start(s, 0, nullptr, std::string(256, 'x').c_str()), HW_EINVAL);
  // None of the refused starts counted as a start. Had one done so, hw_free would have left the
  // session in place and the next hw_new would give null.
  hw_free(s);
  s = hw_new();
  EXPECT_NE(s, nullptr) << "a session given back can be made again";
  hw_free(s);
}

TEST_F(LibraryTest, HooksAreSetBeforeTheStartAndTheStartIsMadeOnce) {
  WriteDoor();
  hw_session* s = Start();
  // Start() has already started the session, so both hook setters come too late, whether they pass
  // a hook or clear one.
  EXPECT_EQ(hw_set_exit_hook(s, RecordExit, this), HW_ESTATE);
  EXPECT_EQ(hw_set_keyword_hook(s, nullptr, nullptr), HW_ESTATE);
  char name[] = "door";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(hw_start(s, 1, argv, "TEST.CTL"), HW_ESTATE);
  EXPECT_EQ(hw_new(), nullptr);
  hw_free(s);  // a started session is not given back this way
  // The node is still told after hw_free, which shows that the call left the running session
  // alone.
  EXPECT_EQ(hw_node(s), 3);
  // An exit code must lie in 0 to 255. A refused hw_end ends nothing: the hook has not run, so
  // exits stays empty.
  EXPECT_EQ(hw_end(s, 256), HW_EINVAL);
  EXPECT_EQ(hw_end(s, -1), HW_EINVAL);
  EXPECT_TRUE(exits.empty());
}

// One way a session ends: what sets it up, what ends it, and what the exit
// hook, the exit code and the door log's end line must say.
struct EndCase {
  const char* name;
  std::vector<std::string> controlLines;
  int minutes;
  // Runs after the start and before the end, to prepare the fake caller; null when there is
  // nothing to prepare. Both function members are plain pointers, so the lambdas in the table can
  // capture nothing.
  void (*before)();
  // What it returns is ignored, since the session is expected to end inside the call.
  int (*end)(hw_session*);
  int reason;
  int code;
  const char* logEnd;
};

// A fake caller whose script has run out hangs up, which is how the carrier is lost here. The time
// limit and inactivity rows switch that off, or they would end as lost carriers first. The
// inactivity row allows 60 minutes against 30 seconds, so the time limit cannot come before it.
const EndCase EndCases[] = {
    {"the door's end", {}, 60, nullptr, [](hw_session* s) { return hw_end(s, 3); }, HW_END_NORMAL, 3,
     "end: normal, exit code 3"},
    {"carrier lost", {}, 60, nullptr, [](hw_session* s) { return hw_read_key(s, HW_WAIT); }, HW_END_CARRIER_LOST,
     0, "end: carrier lost, exit code 0"},
    {"carrier lost in the line editor", {}, 60, [] { FakeCallerBytes("half a li"); },
     [](hw_session* s) {
       // The scripted text has no Enter, so the editor is still waiting for the rest of the line
       // when the caller is gone.
       char line[80];
       return hw_read_line(s, line, sizeof line, HW_ECHO, HW_WAIT);
     },
     HW_END_CARRIER_LOST, 0, "end: carrier lost, exit code 0"},
    {"time limit", {}, 2, [] { Fake.hangUpWhenScriptEnds = false; },
     [](hw_session* s) { return hw_read_key(s, HW_WAIT); }, HW_END_TIME_LIMIT, 0, "end: time limit, exit code 0"},
    {"inactivity", {"INACTIVITY 30"}, 60, [] { Fake.hangUpWhenScriptEnds = false; },
     [](hw_session* s) { return hw_yes_no(s, "Sure? ", 1); }, HW_END_INACTIVITY, 0,
     "end: inactivity, no key for 30 seconds, exit code 0"},
    {"a signal", {}, 60, [] { ProgramRequestTerminate(); },
     [](hw_session* s) { return hw_read_key(s, 5000); }, HW_END_SIGNAL, 0, "end: end requested, exit code 0"},
};

TEST_F(LibraryTest, EveryEndRunsTheExitHookOnceWithItsReason) {
  for (const EndCase& c : EndCases) {
    SCOPED_TRACE(c.name);
    // An end is final and a process has one session, so each case needs a fresh fixture. The first
    // TearDown closes the SetUp that the framework ran, and the framework's own TearDown closes
    // the last SetUp.
    TearDown();
    SetUp();
    WriteDoor(c.controlLines, c.minutes);
    hw_session* s = Start();
    if (c.before) c.before();
    // EndedBy gives back the exit code and lets the test go on, where a real door's process would
    // be gone.
    EXPECT_EQ(EndedBy([&] { c.end(s); }), c.code);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].reason, c.reason);
    EXPECT_EQ(exits[0].code, c.code);
    const std::vector<std::string> events = LogEvents(dir);
    ASSERT_FALSE(events.empty());
    // The kit's start line, which names the drop file in its own way.
    EXPECT_EQ(events.front().rfind("start: JANE PUBLIC, ", 0), 0u) << events.front();
    EXPECT_NE(events.front().find("DOOR32.SYS"), std::string::npos) << events.front();
    // The end line must be the very last event, so nothing may be logged after it.
    EXPECT_EQ(events.back(), c.logEnd);
    // The kit's exit step ran: the port is closed, the session over.
    EXPECT_FALSE(Session.PortOpen);
    EXPECT_EQ(HwSession.phase, HwPhase::Ended);
  }
}

TEST_F(LibraryTest, AStartUpErrorEndsTheProcessFromTheStartWithTheHookTold) {
  // One way for the start to fail. WriteDoor first makes a complete set of files, then control
  // replaces the control file or, when null, removes it, and dropFile false removes the drop file.
  struct StartCase {
    const char* name;
    const char* control;  // nullptr: no control file
    bool dropFile;
  } cases[] = {
      {"no control file", nullptr, true},
      {"no drop file", "BBSTYPE DOOR32\r\nLOGFILE door.log\r\n", false},
      {"a bad value", "LOGFILE door.log\r\nBBSTYPE MYSTIC\r\n", true},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    WriteDoor();
    if (c.control) dir.write("TEST.CTL", c.control);
    if (!c.control) std::remove("TEST.CTL");
    if (!c.dropFile) std::remove("DOOR32.SYS");
    // The session is made by hand and not with Start(), because the end must come from inside
    // hw_start. The hook has to be set before that call to hear of it.
    hw_session* s = hw_new();
    hw_set_exit_hook(s, RecordExit, this);
    char name[] = "door";
    char* argv[] = {name, nullptr};
    // A start-up error still exits with code 0; only the reason given to the hook tells it from a
    // normal end.
    EXPECT_EQ(EndedBy([&] { hw_start(s, 1, argv, "TEST.CTL"); }), 0);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].reason, HW_END_ERROR);
    EXPECT_TRUE(Fake.sentToCaller.empty()) << "no caller's line was opened";
    // The log's name comes from the LOGFILE line, so without a control file there is no log to
    // look in.
    if (c.control) {
      EXPECT_NE(dir.read("door.log").find("end: start-up error, "), std::string::npos);
    }
  }
}

TEST_F(LibraryTest, TheUsageScreenIsANormalEnd) {
  WriteDoor();
  FakeLocalKeys("x", 10);
  hw_session* s = hw_new();
  hw_set_exit_hook(s, RecordExit, this);
  char name[] = "door", usage[] = "?";
  char* argv[] = {name, usage, nullptr};
  EXPECT_EQ(EndedBy([&] { hw_start(s, 2, argv, "TEST.CTL"); }), 0);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].reason, HW_END_NORMAL);
  EXPECT_NE(Fake.localOutput.find("Hingeway Hot-Key Help Info"), std::string::npos);
}

TEST_F(LibraryTest, TheExitHookWritesToTheCallerButWaitsForNothing) {
  WriteDoor();
  hw_session* s = hw_new();
  // The hook is a plain function pointer and cannot capture, so its results go to a static. That
  // outlives one run of the test and is therefore cleared first.
  static std::vector<int> results;
  results.clear();
  hw_set_exit_hook(
      s,
      [](hw_session* s, int, int, void*) {
        // Returns the bytes written: 15 characters and the line end of 2 make 17.
        results.push_back(hw_write_line(s, "Come back soon!"));
        results.push_back(hw_read_key(s, HW_WAIT));
        results.push_back(hw_press_any_key(s, nullptr));
        results.push_back(hw_show_file(s, "MISSING.ANS"));
        // An end asked for inside the exit hook is refused, so the code stays the 2 of the first
        // hw_end and the hook is not entered again.
        results.push_back(hw_end(s, 4));
      },
      nullptr);
  char name[] = "door";
  char* argv[] = {name, nullptr};
  ASSERT_EQ(hw_start(s, 1, argv, "TEST.CTL"), HW_OK);
  // Drops what the start sent, so that only the hook's own output is compared below.
  Fake.sentToCaller.clear();
  EXPECT_EQ(EndedBy([&] { hw_end(s, 2); }), 2);
  EXPECT_EQ(results, (std::vector<int>{17, HW_ESTATE, HW_ESTATE, HW_ESTATE, HW_ESTATE}));
  EXPECT_EQ(Fake.sentToCaller, "Come back soon!\r\n");
}

TEST_F(LibraryTest, TheKeywordHookSeesTheLinesTheKitDoesNotKnow) {
  WriteDoor({"WallLines 12 and more", "QUIET", "; a remark", "OTHER"});
  struct Seen {
    std::vector<std::string> lines;
  } seen;
  hw_session* s = hw_new();
  hw_set_keyword_hook(
      s,
      [](hw_session*, const char* keyword, const char* value, const char* text, void* user) {
        // The keyword arrives in upper case, value is the first word after it and text is
        // everything after it. A bare OTHER gives two empty strings, not null pointers, which
        // could not be joined here.
        static_cast<Seen*>(user)->lines.push_back(std::string(keyword) + "|" + value + "|" + text);
        return int(HW_OK);
      },
      &seen);
  char name[] = "door";
  char* argv[] = {name, nullptr};
  ASSERT_EQ(hw_start(s, 1, argv, "TEST.CTL"), HW_OK);
  EXPECT_EQ(seen.lines, (std::vector<std::string>{"WALLLINES|12|12 and more", "OTHER||"}));
  EXPECT_TRUE(Session.QuietLocal) << "the kit's own keywords stay the kit's";
}

TEST_F(LibraryTest, AKeywordHookThatRefusesAValueStopsTheStartAsTheKitDoes) {
  WriteDoor({"WALLLINES 99"});
  hw_session* s = hw_new();
  hw_set_exit_hook(s, RecordExit, this);
  hw_set_keyword_hook(
      s, [](hw_session*, const char*, const char* value, const char*, void*) {
        // 99 is above 20, so the hook answers HW_EINVAL and the start fails. The casts make the
        // lambda's return type int, as the hook's type requires.
        return std::atoi(value) <= 20 ? int(HW_OK) : int(HW_EINVAL);
      },
      nullptr);
  char name[] = "door";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(EndedBy([&] { hw_start(s, 1, argv, "TEST.CTL"); }), 0);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].reason, HW_END_ERROR);
  EXPECT_NE(Fake.localOutput.find("ERROR: Invalid parameter"), std::string::npos);
  EXPECT_NE(dir.read("door.log").find("start-up error, Invalid parameter (TEST.CTL line 6: WALLLINES 99)"),
            std::string::npos);
}

// The real end of the process, in a child: the exit code, and the exit hook
// run from the exit handler when main returns without hw_end.
void StartAndEndWithNine() {
  hw_session* s = hw_new();
  char name[] = "door";
  char* argv[] = {name, nullptr};
  hw_start(s, 1, argv, "TEST.CTL");
  hw_end(s, 9);
}

// exit() with a code, as a return from main does.
void StartAndExitWith(int code) {
  hw_session* s = hw_new();
  // The hook writes to standard error because that is the output EXPECT_EXIT compares with its
  // pattern.
  hw_set_exit_hook(
      s, [](hw_session*, int reason, int code, void*) { std::fprintf(stderr, "hook %d %d\n", reason, code); },
      nullptr);
  char name[] = "door";
  char* argv[] = {name, nullptr};
  hw_start(s, 1, argv, "TEST.CTL");
  // No hw_end comes before this. std::exit runs the registered exit handlers, which is where the
  // session is ended; _exit would skip them.
  std::exit(code);
}

TEST_F(LibraryTest, TheProcessEndsWithTheDoorsCode) {
  WriteDoor();
  // Puts the real exit back in place of the fixture's, so that the child process truly ends with
  // the code.
  HwProcessExit = realExit;
  EXPECT_EXIT(StartAndEndWithNine(), ::testing::ExitedWithCode(9), "");
}

TEST_F(LibraryTest, ReturningFromMainStillEndsTheSessionOnce) {
  WriteDoor();
  HwProcessExit = realExit;
  // Once: the line stands alone; the hook hears the code the process ends with.
  EXPECT_EXIT(StartAndExitWith(4), ::testing::ExitedWithCode(4), "^hook 0 4\n$");
}

TEST_F(LibraryTest, ExitWithACodeTellsTheHookAndTheLogThatCode) {
  HwProcessExit = realExit;
  // Each start happens in EXPECT_EXIT's child process, so this process never has a started session
  // and the loop needs no new fixture. Of 300 only the low 8 bits reach the parent: 300 & 0xFF is
  // 44.
  for (const int code : {3, 0, 300}) {
    SCOPED_TRACE(code);
    WriteDoor();
    std::remove("door.log");
    const int ends = code & 0xFF;  // what the process ends with
    EXPECT_EXIT(StartAndExitWith(code), ::testing::ExitedWithCode(ends),
                "^hook 0 " + std::to_string(ends) + "\n$");
    const std::vector<std::string> events = LogEvents(dir);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "end: normal, exit code " + std::to_string(ends));
  }
}

}  // namespace
