// No argument can crash or hang the library: every entry point called with
// what a careless or hostile door might pass (no session, sizes past what an
// int counts, negative time-outs, handles closed already) answers with a
// code and leaves the session as it was. Run under the sanitizers too.
#include <climits>
#include <cstdint>
#include <string>

#include "tests/libhingeway/library_fixture.h"

namespace {

// Something that is no session and no record file.
struct NotAHandle {
  // Real memory with an address of its own, so the pointer gets past a bare null check. If the
  // library took it for a handle, reads beyond these 64 bytes would be out of bounds, which the
  // address sanitizer can report.
  char bytes[64] = {};
} Stranger;

// The casts are harmless as long as the pointer is not followed. The library has to turn it away
// by knowing its own handles.
hw_session* StrangerSession() { return reinterpret_cast<hw_session*>(&Stranger); }
hw_records* StrangerRecords() { return reinterpret_cast<hw_records*>(&Stranger); }

// Real functions, so that a refused hook call is refused for its session or its lateness and not
// for a missing hook.
int IgnoreKeyword(hw_session*, const char*, const char*, const char*, void*) { return HW_OK; }
void IgnoreExit(hw_session*, int, int, void*) {}

// Every call that takes a session, given one that is not the process's.
struct SessionCase {
  const char* name;
  // A lambda without captures converts to a plain function pointer, so a row can't hold state from
  // the test and everything it needs comes in as a parameter.
  int (*call)(hw_session*);
};

// The arguments besides the session are ordinary ones, which leaves the session as the reason for
// HW_EINVAL. A new call that takes a session and returns a code belongs in this table; those that
// return a text or a number are checked by hand in the test below.
const SessionCase SessionCases[] = {
    {"hw_set_keyword_hook", [](hw_session* s) { return hw_set_keyword_hook(s, IgnoreKeyword, nullptr); }},
    {"hw_set_exit_hook", [](hw_session* s) { return hw_set_exit_hook(s, IgnoreExit, nullptr); }},
    {"hw_set_kit_banner", [](hw_session* s) { return hw_set_kit_banner(s, 0); }},
    {"hw_start", [](hw_session* s) { return hw_start(s, 0, nullptr, "TEST.CTL"); }},
    {"hw_end", [](hw_session* s) { return hw_end(s, 0); }},
    {"hw_set_program_name", [](hw_session* s) { return hw_set_program_name(s, "x"); }},
    {"hw_write", [](hw_session* s) { return hw_write(s, "x"); }},
    {"hw_write_bytes", [](hw_session* s) { return hw_write_bytes(s, "x", 1); }},
    {"hw_write_line", [](hw_session* s) { return hw_write_line(s, "x"); }},
    {"hw_printf", [](hw_session* s) { return hw_printf(s, "%d", 1); }},
    {"hw_color", [](hw_session* s) { return hw_color(s, HW_WHITE); }},
    {"hw_background", [](hw_session* s) { return hw_background(s, HW_BLUE); }},
    {"hw_goto", [](hw_session* s) { return hw_goto(s, 1, 1); }},
    {"hw_clear_screen", [](hw_session* s) { return hw_clear_screen(s); }},
    {"hw_clear_line", [](hw_session* s) { return hw_clear_line(s); }},
    {"hw_show_file", [](hw_session* s) { return hw_show_file(s, "X.ANS"); }},
    {"hw_play_music", [](hw_session* s) { return hw_play_music(s, "C"); }},
    {"hw_pause", [](hw_session* s) { return hw_pause(s, 10); }},
    {"hw_set_ansi", [](hw_session* s) { return hw_set_ansi(s, 1); }},
    {"hw_set_local_ansi", [](hw_session* s) { return hw_set_local_ansi(s, 1); }},
    {"hw_set_page_prompt", [](hw_session* s) { return hw_set_page_prompt(s, 1); }},
    {"hw_read_key", [](hw_session* s) { return hw_read_key(s, 0); }},
    {"hw_key_waiting", [](hw_session* s) { return hw_key_waiting(s); }},
    {"hw_read_line",
     [](hw_session* s) {
       char line[8];
       return hw_read_line(s, line, sizeof line, HW_ECHO, 0);
     }},
    {"hw_yes_no", [](hw_session* s) { return hw_yes_no(s, "?", 1); }},
    {"hw_press_any_key", [](hw_session* s) { return hw_press_any_key(s, nullptr); }},
    {"hw_log", [](hw_session* s) { return hw_log(s, "x"); }},
    {"hw_logf", [](hw_session* s) { return hw_logf(s, "%d", 1); }},
    {"hw_records_open",
     [](hw_session* s) {
       // Local to the row: a refused open leaves no record file to close.
       hw_records* r = nullptr;
       return hw_records_open(s, "X.DAT", 4, &r);
     }},
};

TEST_F(LibraryTest, NoSessionOrAStrangersIsRefusedByEveryCall) {
  WriteDoor();
  // Before the start and while the session runs alike.
  for (const bool started : {false, true}) {
    SCOPED_TRACE(started ? "started" : "not started");
    // The rounds differ in the real session beside the foreign one: first created but not started,
    // then running. The answer must be HW_EINVAL in both, because the handle is judged before the
    // state.
    hw_session* s = started ? Start() : hw_new();
    // The cast gives both elements the type hw_session*. A bare nullptr has a type of its own, and
    // the braced list would not compile.
    for (hw_session* other : {static_cast<hw_session*>(nullptr), StrangerSession()}) {
      for (const SessionCase& c : SessionCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(other), HW_EINVAL);
      }
      // These calls have no room for an error code, so they answer with an empty text or a number
      // that stands for nothing known. The texts must be real empty strings, since a door may
      // print them unchecked.
      EXPECT_STREQ(hw_user_name(other), "");
      EXPECT_STREQ(hw_bbs_name(other), "");
      EXPECT_STREQ(hw_drop_file_name(other), "");
      EXPECT_EQ(hw_node(other), 0);
      EXPECT_EQ(hw_minutes_left(other), 0);
      EXPECT_EQ(hw_user_record(other), -1);
      EXPECT_EQ(hw_drop_file(other), HW_DROP_NONE);
      // Freeing a null or foreign pointer has to do nothing at all. In the second round the real
      // session is running, and the phase check at the end would show it if this call had closed
      // it instead.
      hw_free(other);
    }
    EXPECT_TRUE(Fake.sentToCaller.empty());
    EXPECT_TRUE(exits.empty());
    // The session that was not started is freed before the next round starts its own. The started
    // one is kept, because the check after the loop needs it open.
    if (!started) hw_free(s);
  }
  EXPECT_EQ(HwSession.phase, HwPhase::Open);
}

// A call on the running session with arguments out of range: the code it
// answers with.
struct ArgumentCase {
  const char* name;
  // Rows are built before any session exists, so the running session and both record handles are
  // passed in. The result is long because some calls answer with an int code and others with a
  // long count or index.
  long (*call)(hw_session*, hw_records* open, hw_records* closed);
  long result;
};

// The temporary string lives until the end of the full expression, so its c_str() stays valid for
// the whole call it is passed to.
std::string Long(size_t length) { return std::string(length, 'x'); }

// Each row breaks one thing and keeps the rest valid, so the code can be put down to that
// argument. The rows share one session and run in order: a row whose call was accepted, such as
// the one for hw_end, would upset those after it.
const ArgumentCase ArgumentCases[] = {
    // Sizes past what the count can say, whatever the buffer behind them.
    {"bytes of size_t's most", [](hw_session* s, hw_records*, hw_records*) -> long {
       // The buffer holds four bytes, so the length must be refused before anything is read.
       // Narrowed to an int, SIZE_MAX would typically become -1, which a check made after the
       // conversion could mistake for something else.
       return hw_write_bytes(s, "abc", SIZE_MAX);
     }, HW_EINVAL},
    {"bytes of 2^31", [](hw_session* s, hw_records*, hw_records*) -> long {
       return hw_write_bytes(s, "abc", size_t(1) << 31);
     }, HW_EINVAL},
    {"bytes of INT_MAX + 1", [](hw_session* s, hw_records*, hw_records*) -> long {
       // The cast comes before the addition, as INT_MAX + 1 in int would overflow, which is
       // undefined. With a 32-bit int this is the same length as 2^31 in the row above.
       return hw_write_bytes(s, "abc", size_t(INT_MAX) + 1);
     }, HW_EINVAL},
    {"NULL bytes", [](hw_session* s, hw_records*, hw_records*) -> long { return hw_write_bytes(s, nullptr, 3); },
     HW_EINVAL},
    {"NULL text", [](hw_session* s, hw_records*, hw_records*) -> long { return hw_write(s, nullptr); }, HW_EINVAL},
    // Numbers far out of range.
    {"colour INT_MIN", [](hw_session* s, hw_records*, hw_records*) -> long { return hw_color(s, INT_MIN); },
     HW_EINVAL},
    {"colour 127", [](hw_session* s, hw_records*, hw_records*) -> long { return hw_color(s, 127); }, HW_EINVAL},
    {"colour INT_MAX", [](hw_session* s, hw_records*, hw_records*) -> long { return hw_color(s, INT_MAX); },
     HW_EINVAL},
    {"background INT_MIN", [](hw_session* s, hw_records*, hw_records*) -> long {
       return hw_background(s, INT_MIN);
     }, HW_EINVAL},
    {"column INT_MIN", [](hw_session* s, hw_records*, hw_records*) -> long { return hw_goto(s, INT_MIN, 1); },
     HW_EINVAL},
    {"row INT_MAX", [](hw_session* s, hw_records*, hw_records*) -> long { return hw_goto(s, 1, INT_MAX); },
     HW_EINVAL},
    {"pause INT_MIN", [](hw_session* s, hw_records*, hw_records*) -> long { return hw_pause(s, INT_MIN); },
     HW_EINVAL},
    {"pause INT_MAX", [](hw_session* s, hw_records*, hw_records*) -> long { return hw_pause(s, INT_MAX); },
     HW_EINVAL},
    {"exit code INT_MIN", [](hw_session* s, hw_records*, hw_records*) -> long { return hw_end(s, INT_MIN); },
     HW_EINVAL},
    {"exit code INT_MAX", [](hw_session* s, hw_records*, hw_records*) -> long { return hw_end(s, INT_MAX); },
     HW_EINVAL},
    // Negative time-outs other than HW_WAIT: a deadline already past.
    {"key time-out -2", [](hw_session* s, hw_records*, hw_records*) -> long { return hw_read_key(s, -2); },
     HW_EINVAL},
    {"key time-out INT_MIN", [](hw_session* s, hw_records*, hw_records*) -> long {
       return hw_read_key(s, INT_MIN);
     }, HW_EINVAL},
    {"line time-out -2", [](hw_session* s, hw_records*, hw_records*) -> long {
       char line[8];
       // Buffer, size and echo are all good here, which leaves the time-out of -2 as the fault. It
       // must not be read as HW_WAIT, nor as a wait that has simply run out.
       return hw_read_line(s, line, sizeof line, HW_ECHO, -2);
     }, HW_EINVAL},
    {"line time-out INT_MIN", [](hw_session* s, hw_records*, hw_records*) -> long {
       char line[8];
       return hw_read_line(s, line, sizeof line, '*', INT_MIN);
     }, HW_EINVAL},
    {"echo INT_MIN", [](hw_session* s, hw_records*, hw_records*) -> long {
       char line[8];
       // The time-out is 0, so even a call that wrongly took this echo would not wait long.
       return hw_read_line(s, line, sizeof line, INT_MIN, 0);
     }, HW_EINVAL},
    // Texts: none, or too long.
    {"screen file NULL", [](hw_session* s, hw_records*, hw_records*) -> long { return hw_show_file(s, nullptr); },
     HW_EINVAL},
    {"screen file empty", [](hw_session* s, hw_records*, hw_records*) -> long { return hw_show_file(s, ""); },
     HW_EINVAL},
    {"music NULL", [](hw_session* s, hw_records*, hw_records*) -> long { return hw_play_music(s, nullptr); },
     HW_EINVAL},
    {"music too long", [](hw_session* s, hw_records*, hw_records*) -> long {
       return hw_play_music(s, Long(251).c_str());
     }, HW_EINVAL},
    {"log NULL", [](hw_session* s, hw_records*, hw_records*) -> long { return hw_log(s, nullptr); }, HW_EINVAL},
    {"log format NULL", [](hw_session* s, hw_records*, hw_records*) -> long { return hw_logf(s, nullptr); },
     HW_EINVAL},
    {"program name NULL", [](hw_session* s, hw_records*, hw_records*) -> long {
       return hw_set_program_name(s, nullptr);
     }, HW_EINVAL},
    // Hooks and the banner are for before the start.
    {"exit hook set late", [](hw_session* s, hw_records*, hw_records*) -> long {
       // Session and hook are both valid and just the moment is wrong, hence HW_ESTATE where the
       // rows before gave HW_EINVAL.
       return hw_set_exit_hook(s, IgnoreExit, nullptr);
     }, HW_ESTATE},
    {"banner left out late", [](hw_session* s, hw_records*, hw_records*) -> long {
       return hw_set_kit_banner(s, 0);
     }, HW_ESTATE},
    // Record files: sizes, indexes and counts out of range.
    {"record size SIZE_MAX", [](hw_session* s, hw_records*, hw_records*) -> long {
       hw_records* r = nullptr;
       // The size must be refused before the file is touched: the test checks afterwards that
       // BIG.DAT was not created.
       return hw_records_open(s, "BIG.DAT", SIZE_MAX, &r);
     }, HW_EINVAL},
    {"record path NULL", [](hw_session* s, hw_records*, hw_records*) -> long {
       hw_records* r = nullptr;
       return hw_records_open(s, nullptr, 4, &r);
     }, HW_EINVAL},
    {"record LONG_MIN", [](hw_session*, hw_records* r, hw_records*) -> long {
       char record[4];
       // A negative index can't name a record in any file, so it is a bad argument. An index past
       // the end, as in the next row, is well formed but not there, and gets HW_ERANGE.
       return hw_records_read(r, LONG_MIN, record);
     }, HW_EINVAL},
    {"record LONG_MAX", [](hw_session*, hw_records* r, hw_records*) -> long {
       char record[4];
       // With records of 4 bytes, LONG_MAX times 4 doesn't fit in a long. The index has to be
       // compared with the count before a file offset is made from it.
       return hw_records_read(r, LONG_MAX, record);
     }, HW_ERANGE},
    {"record into NULL", [](hw_session*, hw_records* r, hw_records*) -> long {
       // Record 0 exists, since the test appended it, so the missing buffer is the one thing
       // wrong.
       return hw_records_read(r, 0, nullptr);
     }, HW_EINVAL},
    {"replace LONG_MIN", [](hw_session*, hw_records* r, hw_records*) -> long {
       return hw_records_replace(r, LONG_MIN, "abcd");
     }, HW_EINVAL},
    {"append NULL", [](hw_session*, hw_records* r, hw_records*) -> long { return hw_records_append(r, nullptr); },
     HW_EINVAL},
    {"truncate to -1", [](hw_session*, hw_records* r, hw_records*) -> long { return hw_records_truncate(r, -1); },
     HW_EINVAL},
    {"truncate to LONG_MIN", [](hw_session*, hw_records* r, hw_records*) -> long {
       return hw_records_truncate(r, LONG_MIN);
     }, HW_EINVAL},
    {"truncate to LONG_MAX", [](hw_session*, hw_records* r, hw_records*) -> long {
       // The file holds one record, and truncating can't make it longer.
       return hw_records_truncate(r, LONG_MAX);
     }, HW_ERANGE},
    {"unlock without the lock", [](hw_session*, hw_records* r, hw_records*) -> long {
       // This relies on no earlier row having taken the lock. The handle itself is good, so the
       // answer is about state.
       return hw_records_unlock(r);
     }, HW_ESTATE},
    // A handle closed already, and one that never was: refused, never used.
    {"count of a closed file", [](hw_session*, hw_records*, hw_records* closed) -> long {
       // The test still holds the pointer after closing it. The library has to recognise it as
       // closed without relying on what it points to, and the rows that follow repeat this for the
       // other record calls with arguments that would otherwise do.
       return hw_records_count(closed);
     }, HW_EINVAL},
    {"read of a closed file", [](hw_session*, hw_records*, hw_records* closed) -> long {
       char record[4];
       return hw_records_read(closed, 0, record);
     }, HW_EINVAL},
    {"append to a closed file", [](hw_session*, hw_records*, hw_records* closed) -> long {
       return hw_records_append(closed, "abcd");
     }, HW_EINVAL},
    {"replace in a closed file", [](hw_session*, hw_records*, hw_records* closed) -> long {
       return hw_records_replace(closed, 0, "abcd");
     }, HW_EINVAL},
    {"lock of a closed file", [](hw_session*, hw_records*, hw_records* closed) -> long {
       return hw_records_lock(closed);
     }, HW_EINVAL},
    {"unlock of a closed file", [](hw_session*, hw_records*, hw_records* closed) -> long {
       return hw_records_unlock(closed);
     }, HW_EINVAL},
    {"truncate of a closed file", [](hw_session*, hw_records*, hw_records* closed) -> long {
       return hw_records_truncate(closed, 0);
     }, HW_EINVAL},
    {"close twice", [](hw_session*, hw_records*, hw_records* closed) -> long { return hw_records_close(closed); },
     HW_EINVAL},
    {"count of no record file", [](hw_session*, hw_records*, hw_records*) -> long {
       return hw_records_count(StrangerRecords());
     }, HW_EINVAL},
    {"close of no record file", [](hw_session*, hw_records*, hw_records*) -> long {
       return hw_records_close(StrangerRecords());
     }, HW_EINVAL},
};

TEST_F(LibraryTest, ArgumentsOutOfRangeAreAnsweredWithACode) {
  WriteDoor();
  Fake.hangUpWhenScriptEnds = false;  // a call that waited would time the test out, not end it
  hw_session* s = Start();
  hw_records* open = nullptr;
  hw_records* closed = nullptr;
  ASSERT_EQ(hw_records_open(s, "OPEN.DAT", 4, &open), HW_OK);
  // One record of four bytes: it gives the rows a valid record 0, and the count checked at the end
  // shows whether a refused append or truncate changed the file after all.
  ASSERT_EQ(hw_records_append(open, "abcd"), 0);
  ASSERT_EQ(hw_records_open(s, "CLOSED.DAT", 4, &closed), HW_OK);
  // The file was created and closed empty, so text found in it later could come from nothing but a
  // row using the closed handle.
  ASSERT_EQ(hw_records_close(closed), HW_OK);
  // The time on the fake clock, read after the setup so that what Start and the opens did is not
  // counted against the rows.
  const uint64_t before = Fake.nowMs;
  for (const ArgumentCase& c : ArgumentCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(s, open, closed), c.result);
  }
  // Nothing waited, nothing was sent or ended, nothing was written.
  EXPECT_EQ(Fake.nowMs, before);
  EXPECT_TRUE(Fake.sentToCaller.empty()) << Fake.sentToCaller;
  EXPECT_TRUE(exits.empty());
  EXPECT_EQ(HwSession.phase, HwPhase::Open);
  // Still the one record from the setup, and the handle still works after all the refused calls
  // made with it.
  EXPECT_EQ(hw_records_count(open), 1);
  EXPECT_EQ(dir.read("CLOSED.DAT"), "");
  EXPECT_FALSE(dir.exists("BIG.DAT"));
  EXPECT_EQ(hw_records_close(open), HW_OK);
  // The error texts take any number.
  for (const int code : {INT_MIN, -11, 11, INT_MAX}) {
    EXPECT_STREQ(hw_err_name(code), "HW_UNKNOWN");
    EXPECT_STREQ(hw_strerror(code), "unknown error");
  }
}

// The counterpart to the refused time-outs: HW_WAIT must stay accepted, so a check that turned
// away every negative number would fail here.
TEST_F(LibraryTest, HwWaitStillWaitsAsLongAsTheKitLetsIt) {
  WriteDoor();
  hw_session* s = Start();
  FakeCallerBytes("k", 90000);
  EXPECT_EQ(hw_read_key(s, HW_WAIT), 'k');
  FakeCallerBytes("line\r", 90000);
  char line[8];
  // The result counts the four characters of line and not the carriage return that ended it. The
  // buffer of 8 leaves room for them and the terminator.
  EXPECT_EQ(hw_read_line(s, line, sizeof line, HW_ECHO, HW_WAIT), 4);
}

}  // namespace
