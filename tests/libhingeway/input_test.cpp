// Input through the C interface: one key with a time-out on the test's
// clock, the line editor's keys and echo, yes/no and any key.
#include <string>

#include "platform/terminal/keyboard.h"
#include "tests/libhingeway/library_fixture.h"

namespace {

// Plays scripted keys from the caller or the sysop into a running session and checks what the
// input calls return, what they echo and how far the fake clock moved. A test queues its keys
// first and then makes the call that reads them. Where a wait outlasts the scripted keys, the
// hang-up at the script's end is switched off beforehand, or the session would end instead of
// timing out. Tables hold the line editor and yes/no cases, which share one session and clear the
// sent bytes between cases.
TEST_F(LibraryTest, AKeyWaitGivesUpAtItsTimeOut) {
  WriteDoor();
  Fake.hangUpWhenScriptEnds = false;
  hw_session* s = Start();
  uint64_t before = Fake.nowMs;
  EXPECT_EQ(hw_read_key(s, 1500), HW_ETIMEOUT);
  EXPECT_EQ(Fake.nowMs - before, 1500u);
  // A time-out of 0 only looks.
  before = Fake.nowMs;
  EXPECT_EQ(hw_read_key(s, 0), HW_ETIMEOUT);
  EXPECT_EQ(Fake.nowMs, before);
  EXPECT_EQ(hw_key_waiting(s), 0);
  // A key that comes in time is delivered when it comes.
  FakeCallerBytes("k", 700);
  before = Fake.nowMs;
  EXPECT_EQ(hw_read_key(s, 1500), 'k');
  // The key comes after 700 ms, so the wait must end well before its 1500 ms are up.
  EXPECT_LT(Fake.nowMs - before, 1000u);
  FakeCallerBytes("z");
  EXPECT_EQ(hw_key_waiting(s), 1);
  // hw_key_waiting left the key in place, so a read that does not wait still gets it.
  EXPECT_EQ(hw_read_key(s, 0), 'z');
  EXPECT_TRUE(Fake.sentToCaller.empty()) << "keys are not echoed";
}

TEST_F(LibraryTest, ATimedWaitIsWatchedAsEveryKeyWait) {
  WriteDoor({}, 30);
  Fake.hangUpWhenScriptEnds = false;
  hw_session* s = Start();
  // The sysop's Up arrow in the middle of the wait gives two minutes more,
  // and the wait still ends at its time-out.
  FakeLocalExtended(Scan::Up, 400);
  const uint64_t before = Fake.nowMs;
  EXPECT_EQ(hw_read_key(s, 1000), HW_ETIMEOUT);
  EXPECT_EQ(Fake.nowMs - before, 1000u);
  // 30 minutes from the drop file and 2 from the arrow: the sysop's key was acted on although the
  // read returned no key.
  EXPECT_EQ(hw_minutes_left(s), 32);
  // The caller's carrier is watched too.
  Fake.carrier = false;
  // A lost carrier does not come back as an error code: the call ends the process, here with code
  // 0, after the exit hook.
  EXPECT_EQ(EndedBy([&] { hw_read_key(s, 1000); }), 0);
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].reason, HW_END_CARRIER_LOST);
}

TEST_F(LibraryTest, ArrowKeysArriveAsTheKitsKeys) {
  WriteDoor();
  hw_session* s = Start();
  // Twelve bytes make four keys: each three-byte escape sequence is read as one.
  FakeCallerBytes("\x1b[A\x1b[B\x1b[C\x1b[D");
  EXPECT_EQ(hw_read_key(s, HW_WAIT), HW_KEY_UP);
  EXPECT_EQ(hw_read_key(s, HW_WAIT), HW_KEY_DOWN);
  EXPECT_EQ(hw_read_key(s, HW_WAIT), HW_KEY_RIGHT);
  EXPECT_EQ(hw_read_key(s, HW_WAIT), HW_KEY_LEFT);
}

struct LineCase {
  const char* name;
  std::string typed;
  // Counts the closing NUL: a size of 4 takes three characters.
  size_t size;
  // HW_ECHO, HW_NO_ECHO or a character sent in place of each one typed.
  int echo;
  int result;
  std::string line;
  std::string echoed;
};

// A rubbed-out character is echoed as backspace, space, backspace. In the mask case "pass" sends
// four stars, the backspace takes one off and the last "s" adds one, so the line is "pass" again.
// Keys typed into a full buffer are neither kept nor echoed.
const LineCase LineCases[] = {
    {"plain", "abc\r", 10, HW_ECHO, 3, "abc", "abc\r\n"},
    {"backspace", "ab\bc\r", 10, HW_ECHO, 2, "ac", "ab\b \bc\r\n"},
    {"DEL", "ab\x7f\r", 10, HW_ECHO, 1, "a", "ab\b \b\r\n"},
    {"backspace on nothing", "\b\x7fx\r", 10, HW_ECHO, 1, "x", "x\r\n"},
    {"Ctrl-U", "abc\x15xy\r", 10, HW_ECHO, 2, "xy", "abc\b \b\b \b\b \bxy\r\n"},
    {"a mask", "pass\bs\r", 10, '*', 4, "pass", "****\b \b*\r\n"},
    {"no echo", "secret\r", 10, HW_NO_ECHO, 6, "secret", "\r\n"},
    {"full", "abcdef\r", 4, HW_ECHO, 3, "abc", "abc\r\n"},
    {"control keys ignored", "\x02\x1b" "a\tb\r", 10, HW_ECHO, 2, "ab", "ab\r\n"},
    {"CP437 letters", "\x82t\x82\r", 10, HW_ECHO, 3, "\x82t\x82", "\x82t\x82\r\n"},
    {"only Enter", "\r", 10, HW_ECHO, 0, "", "\r\n"},
    {"a size of 1", "abc\r", 1, HW_ECHO, 0, "", "\r\n"},
};

TEST_F(LibraryTest, TheLineEditorTakesItsKeysAndEchoesThem) {
  WriteDoor();
  hw_session* s = Start();
  for (const LineCase& c : LineCases) {
    SCOPED_TRACE(c.name);
    Fake.sentToCaller.clear();
    FakeCallerBytes(c.typed);
    char buffer[300];
    // Filled beforehand so that a byte written at buffer[c.size] shows; the array must stay longer
    // than the largest size in the table.
    std::fill(std::begin(buffer), std::end(buffer), '#');
    EXPECT_EQ(hw_read_line(s, buffer, c.size, c.echo, HW_WAIT), c.result);
    EXPECT_EQ(std::string(buffer), c.line);
    EXPECT_EQ(buffer[c.size], '#') << "nothing past the buffer's size";
    EXPECT_EQ(Fake.sentToCaller, c.echoed);
  }
}

TEST_F(LibraryTest, ALineIsAtMost255Characters) {
  WriteDoor();
  hw_session* s = Start();
  // The buffer has room for 399 characters, so the cut at 255 is the editor's own; the other 45
  // are dropped.
  FakeCallerBytes(std::string(300, 'x') + "\r");
  char buffer[400];
  EXPECT_EQ(hw_read_line(s, buffer, sizeof buffer, HW_ECHO, HW_WAIT), 255);
  EXPECT_EQ(std::string(buffer), std::string(255, 'x'));
}

TEST_F(LibraryTest, ALineThatTimesOutKeepsWhatWasTyped) {
  WriteDoor();
  Fake.hangUpWhenScriptEnds = false;
  hw_session* s = Start();
  FakeCallerBytes("ab");
  const uint64_t before = Fake.nowMs;
  char buffer[10];
  EXPECT_EQ(hw_read_line(s, buffer, sizeof buffer, HW_ECHO, 3000), HW_ETIMEOUT);
  // The buffer is closed with a NUL on a time-out too, so a door can use the part that was typed.
  EXPECT_STREQ(buffer, "ab");
  EXPECT_GE(Fake.nowMs - before, 3000u);
  EXPECT_LT(Fake.nowMs - before, 3100u);
}

TEST_F(LibraryTest, TheLineEditorRefusesABufferItCannotFill) {
  WriteDoor();
  hw_session* s = Start();
  char buffer[4];
  EXPECT_EQ(hw_read_line(s, nullptr, 4, HW_ECHO, 0), HW_EINVAL);
  // A size of 0 leaves no room even for the NUL.
  EXPECT_EQ(hw_read_line(s, buffer, 0, HW_ECHO, 0), HW_EINVAL);
  EXPECT_EQ(hw_read_line(s, buffer, 4, 256, 0), HW_EINVAL);
  EXPECT_EQ(hw_read_line(s, buffer, 4, -2, 0), HW_EINVAL);
}

struct YesNoCase {
  std::string typed;
  int defaultYes;
  int result;
  std::string bytes;
};

TEST_F(LibraryTest, YesOrNo) {
  WriteDoor();
  hw_session* s = Start();
  // "y" and "N" go against their defaults, and Enter takes the default. In "x?Y" the first two
  // keys are passed over without an echo. The whole word is sent, whichever key chose it.
  const YesNoCase cases[] = {
      {"y", 0, 1, "Post it? Yes\r\n"},
      {"N", 1, 0, "Post it? No\r\n"},
      {"\r", 1, 1, "Post it? Yes\r\n"},
      {"\r", 0, 0, "Post it? No\r\n"},
      {"x?Y", 0, 1, "Post it? Yes\r\n"},
  };
  for (const YesNoCase& c : cases) {
    SCOPED_TRACE(c.typed);
    Fake.sentToCaller.clear();
    FakeCallerBytes(c.typed);
    EXPECT_EQ(hw_yes_no(s, "Post it? ", c.defaultYes), c.result);
    EXPECT_EQ(Fake.sentToCaller, c.bytes);
  }
}

TEST_F(LibraryTest, PressAnyKeyTakesItsPromptBackOff) {
  WriteDoor();
  hw_session* s = Start();
  FakeCallerBytes("q");
  EXPECT_EQ(hw_press_any_key(s, nullptr), 'q');
  const std::string prompt = "Press any key to continue";
  const std::string back(prompt.size(), '\b');
  // The prompt's 25 characters are stepped back over, overwritten with 25 spaces and stepped back
  // over again, which leaves the cursor where the prompt began.
  EXPECT_EQ(Fake.sentToCaller, prompt + back + std::string(prompt.size(), ' ') + back);
  Fake.sentToCaller.clear();
  FakeCallerBytes(" ");
  EXPECT_EQ(hw_press_any_key(s, "[more]"), ' ');
  EXPECT_EQ(Fake.sentToCaller, "[more]\b\b\b\b\b\b      \b\b\b\b\b\b");
}

}  // namespace
