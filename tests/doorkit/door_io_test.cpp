/*
 * Checks the door's output and key input at the byte level against a faked line, console and
 * clock. Each test starts from a freshly opened remote door, calls Door functions, then compares
 * the bytes sent to the caller with the local screen and the Session fields. Both sides matter
 * because one call feeds them separately: ANSI, mono and local mode each switch off a different
 * part. Key tests queue bytes before reading, as a read takes them from the fake queues.
 */
#include <gtest/gtest.h>

#include "comm/comm_port.h"
#include "doorkit/door_input.h"
#include "doorkit/door_io.h"
#include "doorkit/session.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "tests/support/fake_platform.h"

namespace {

// A remote door on the recording FOSSIL with ANSI colour, as a drop file leaves it.
void OpenRemoteDoor() {
  // The reset comes first so that nothing left by an earlier test or table row shows in the new
  // door.
  HingewayResetForTest();
  FakeOpenRemoteDoor();
}

}  // namespace

// Tests that need a local, mono or non-ANSI door flip the Session field themselves after this
// set-up.
class DoorIoTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenRemoteDoor(); }
};

TEST_F(DoorIoTest, EachOperationSendsExactlyItsBytes) {
  struct Case {
    const char* name;
    void (*op)();
    std::string bytes;
  } cases[] = {
      {"colour 7", [] { DoorTextColor(7); }, "\x1b[0;37m"},
      {"colour 14", [] { DoorTextColor(14); }, "\x1b[1;33m"},
      {"colour 6", [] { DoorTextColor(6); }, "\x1b[0;33m"},
      {"colour 12", [] { DoorTextColor(12); }, "\x1b[1;31m"},
      {"blinking light red", [] { DoorTextColor(140); }, "\x1b[1;5;31m"},
      {"blinking light green", [] { DoorTextColor(138); }, "\x1b[1;5;32m"},
      {"background 0", [] { DoorTextBackground(0); }, "\x1b[40m"},
      {"background 12", [] { DoorTextBackground(12); }, "\x1b[41m"},
      {"goto 69,14", [] { DoorGotoXY(69, 14); }, "\x1b[14;69f"},
      {"clear screen", [] { DoorClrScr(); }, "\x0c"},
      {"clear to end of line", [] { DoorClrEol(); }, "\x1b[K"},
      {"write", [] { DoorWrite("A\aB"); }, "A\aB"},
      {"write line", [] { DoorWriteLn("Hi"); }, "Hi\r\n"},
      {"same colour twice", [] { DoorTextColor(7); DoorTextColor(7); }, "\x1b[0;37m\x1b[0;37m"},
  };
  for (const Case& c : cases) {
    // Emptied per row so that each comparison sees one operation's bytes. The door is not
    // reopened, so colours carry over, yet a repeated colour must still be sent again in full.
    Fake.sentToCaller.clear();
    c.op();
    EXPECT_EQ(Fake.sentToCaller, c.bytes) << c.name;
  }
}

TEST_F(DoorIoTest, LocalCopyFollowsTheCallersScreen) {
  Session.QuietLocal = true;
  DoorTextColor(14);
  DoorTextBackground(12);
  DoorWrite("A\aB");
  // Only the last three bytes are compared, because the two colour sequences were sent before
  // them.
  EXPECT_EQ(Fake.sentToCaller.substr(Fake.sentToCaller.size() - 3), "A\aB");
  EXPECT_EQ(Fake.bells, 0);  // quiet: the local copy has no bell
  EXPECT_EQ(ScreenRow(1), "AB");
  // Background 12 keeps its low three bits, 4, in the high nibble; foreground 14 is E in the low
  // one.
  EXPECT_EQ(ScreenAttr(1, 1), 0x4E);  // yellow on red
  DoorGotoXY(69, 14);
  DoorWrite("7");
  EXPECT_EQ(ConsoleCharAt(69, 14), '7');
  // Clearing from column 60 must also wipe the 7 at column 69.
  DoorGotoXY(60, 14);
  DoorClrEol();
  EXPECT_EQ(ConsoleCharAt(69, 14), ' ');
  DoorClrScr();
  EXPECT_EQ(ScreenRow(1), "");
}

TEST_F(DoorIoTest, BackgroundPast15SendsNothingButStillColoursTheLocalScreen) {
  // Starts from a black background, so the 0x40 below can only come from the door call.
  ConsoleTextBackground(0);
  DoorTextBackground(20);  // 20 - 8 = 12: its low three bits are red
  EXPECT_EQ(Fake.sentToCaller, "");
  EXPECT_EQ(Session.LocalBack, 12);
  EXPECT_EQ(Console.textAttr & 0x70, 0x40);
}

TEST_F(DoorIoTest, ColourRequestsAreIgnoredWithoutAnsi) {
  Session.AnsiEnabled = false;
  ConsoleTextColor(7);
  DoorTextColor(12);
  DoorTextBackground(1);
  EXPECT_EQ(Fake.sentToCaller, "");
  EXPECT_EQ(Console.textAttr, 0x07);
}

TEST_F(DoorIoTest, MonoRemembersColoursButLeavesTheLocalScreenAlone) {
  Session.LocalColour = false;
  ConsoleTextColor(7);
  DoorTextColor(12);
  EXPECT_EQ(Session.LocalFore, 12);
  EXPECT_EQ(Console.textAttr, 0x07);
  EXPECT_EQ(Fake.sentToCaller, "\x1b[1;31m");
}

TEST_F(DoorIoTest, NothingIsSentInALocalDoor) {
  // The door was opened as remote, so this flag alone must silence the line.
  Session.LocalMode = true;
  DoorTextColor(3);
  DoorGotoXY(1, 1);
  DoorClrScr();
  DoorClrEol();
  DoorWriteLn("x");
  EXPECT_EQ(Fake.sentToCaller, "");
  EXPECT_EQ(ScreenRow(1), "x");
}

TEST_F(DoorIoTest, PagePromptComesAfter23LinesWithoutAKeyReadOrClear) {
  // Queued in advance to answer the key wait of the page prompt.
  FakeCallerBytes("x");
  for (int i = 1; i <= 22; ++i) DoorWriteLn("line");
  EXPECT_EQ(Fake.sentToCaller.find("<More>"), std::string::npos);
  DoorWriteLn("line 23");
  // Six backspaces match the six characters of the prompt and bring the cursor back to its start.
  EXPECT_NE(Fake.sentToCaller.find("line 23\r\n<More>\b\b\b\b\b\b"), std::string::npos);
  EXPECT_EQ(Session.LineCount, 1);
  // A key read after line 10 delays the prompt to 23 lines after that.
  Fake.sentToCaller.clear();
  for (int i = 0; i < 10; ++i) DoorWriteLn("a");
  FakeCallerBytes("k");
  DoorReadKey();
  // 10 + 22 = 32 lines since the prompt, but only 22 since the key read, so the next line is the
  // one that prompts.
  for (int i = 0; i < 22; ++i) DoorWriteLn("b");
  EXPECT_EQ(Fake.sentToCaller.find("<More>"), std::string::npos);
  FakeCallerBytes("k");
  DoorWriteLn("b");
  EXPECT_NE(Fake.sentToCaller.find("<More>"), std::string::npos);
}

TEST_F(DoorIoTest, PagePromptLeavesTheLocalScreenBlank) {
  FakeCallerBytes("x");
  for (int i = 0; i < 23; ++i) DoorWriteLn("l");
  EXPECT_EQ(ScreenRow(ConsoleWhereY()), "");
  EXPECT_EQ(ConsoleWhereX(), 1);
}

TEST_F(DoorIoTest, FormattedOutputNeverPromptsAndKeepsItsOrder) {
  // 40 lines is well past the 23 that make DoorWriteLn prompt, and no key is queued here.
  for (int i = 0; i < 40; ++i) DoorOutputWriteLn("row ", i);
  EXPECT_EQ(Fake.sentToCaller.find("<More>"), std::string::npos);
  Fake.sentToCaller.clear();
  DoorWrite("a");
  DoorOutputWrite("b", 12, 'c');
  DoorWrite("d");
  const std::string longText(300, 'z');
  DoorOutputWrite(longText);
  // Mixed calls must arrive in call order, with the number 12 as digits and the long text uncut.
  EXPECT_EQ(Fake.sentToCaller, "ab12cd" + longText);
}

struct KeyCase {
  const char* name;
  std::string callerBytes;
  std::vector<uint8_t> keys;  // what successive DoorReadKey calls return
};

// Arrows become control codes: up 5 (Ctrl-E), down 24 (Ctrl-X), right 4 (Ctrl-D), left 19
// (Ctrl-S). After ESC [ 1 one more byte is swallowed whatever it is, so in ESC [ 1 0 ~ the 0 goes
// and the ~ arrives as a key.
TEST_F(DoorIoTest, ReadKeyTranslatesTheCallersSequences) {
  const KeyCase cases[] = {
      {"up", "\x1b[A", {5}},
      {"down right left", "\x1b[B\x1b[C\x1b[D", {24, 4, 19}},
      {"ESC [ 1 ~ is used up", std::string("\x1b[1~") + "q", {'q'}},
      {"ESC [ 1 0 ~ leaves the ~", "\x1b[10~", {'~'}},
      {"ESC then a letter", "\x1bx", {27, 'x'}},
      {"bytes 1 and 14 never arrive", std::string("\x01\x0e") + "z", {'z'}},
      {"NUL never arrives", std::string("\0y", 2), {'y'}},
  };
  for (const KeyCase& c : cases) {
    OpenRemoteDoor();
    FakeCallerBytes(c.callerBytes);
    for (uint8_t expected : c.keys) EXPECT_EQ(DoorReadKey(), expected) << c.name;
    // An empty queue shows that the swallowed bytes were really taken off the line.
    EXPECT_EQ(Fake.callerQueue, "") << c.name;
  }
}

TEST_F(DoorIoTest, LoneEscapeArrivesAfterItsPause) {
  FakeCallerBytes("\x1b");
  const uint64_t before = Fake.nowMs;
  EXPECT_EQ(DoorReadKey(), 27);
  // An escape may begin an arrow sequence, so the read gives the next byte 20 ms on the fake clock
  // before returning 27.
  EXPECT_EQ(Fake.nowMs - before, 20u);
}

TEST_F(DoorIoTest, HeldKeyComesBeforeNewInput) {
  // The literal is split because a is a hex digit and would otherwise become part of the \x1b
  // escape.
  FakeCallerBytes("\x1b" "a");
  EXPECT_EQ(DoorReadKey(), 27);
  // The byte after the escape is already off the line when it proves not to be a sequence, so it
  // is kept here for the next read.
  EXPECT_EQ(Session.HeldKey, 'a');
  FakeLocalKeys("b");
  EXPECT_FALSE(Session.HeldKey == 0);
  EXPECT_EQ(DoorReadKey(), 'a');
  EXPECT_EQ(DoorReadKey(), 'b');
}

TEST_F(DoorIoTest, KeyPressedSeesBothSidesButNotTheHeldKey) {
  EXPECT_FALSE(DoorKeyPressed());
  Session.HeldKey = 'h';
  // A loop that polls DoorKeyPressed before reading will not notice a held key until other input
  // arrives.
  EXPECT_FALSE(DoorKeyPressed());
  FakeLocalKeys("l");
  EXPECT_TRUE(DoorKeyPressed());
  EXPECT_EQ(DoorReadKey(), 'h');
  EXPECT_EQ(DoorReadKey(), 'l');
  FakeCallerBytes("c");
  EXPECT_TRUE(DoorKeyPressed());
  // The caller's c is still unread, so a false result shows that his queue is ignored.
  Session.LocalMode = true;  // a local door looks at the local keyboard only
  EXPECT_FALSE(DoorKeyPressed());
}
