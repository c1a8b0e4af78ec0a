// The caller's terminal at start and after: HINGEWAY_UTF8=auto's question to
// it (on the test's clock), the character set chosen, his screen's size for
// the page prompt, his terminal's name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "doorkit/callers_terminal.h"
#include "doorkit/door_input.h"
#include "doorkit/door_io.h"
#include "doorkit/door_start.h"
#include "doorkit/session.h"
#include "doorkit/utf8_probe.h"
#include "platform/line/line.h"
#include "platform/process/process.h"
#include "tests/doorkit/drop_file_support.h"

namespace {

// The terminal is asked for its cursor position before and after the probe character, so the
// difference between the two reported columns is the width it gave those bytes. Columns 1 and 2
// mean one column and UTF-8; columns 1 and 3 mean two columns and CP437.
const std::string Question = std::string("\r\x1b[6n") + Utf8ProbeCharacter + "\x1b[6n";
// Return and erase to the end of the line, so the probe character is gone before the door's first
// text is drawn.
const std::string TakenBack = "\r\x1b[K";
const std::string FirstText = "\x1b[0;37m\x1b[40m\r\n";  // the kit's colours, then its banner

class CallersTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables are cleared so that a test depends on what it sets itself, not on the
    // environment the tests are run from.
    unsetenv("HINGEWAY_UTF8");
    unsetenv("BBSDEV_DRP");
    HingewayResetForTest();
  }
  void TearDown() override {
    unsetenv("HINGEWAY_UTF8");
    LineSetConnection(1, before);
  }
  // A door started on BBSDEV.DRP (ENiGMA's stdio file, the set on line 12).
  int Start(const std::string& charset = "IBM437", const std::function<void()>& then = [] {}) {
    // Writes both files, then runs the door on the fake clock. probedFor is stored once DoorStart
    // returns, so it covers the whole start, and then() runs after that, still inside the program,
    // where it can read keys.
    dir.write("TMBLR.CTL", "BBSTYPE BBSDEV\r\n");
    dir.write("BBSDEV.DRP", DosLines(WithLine(BbsdevEnigmaStdio, 12, charset)));
    startedAt = Fake.nowMs;
    return ProgramRun([&] {
      DoorStart("TMBLR.CTL");
      probedFor = Fake.nowMs - startedAt;
      then();
    });
  }
  TempDir dir;
  uint64_t startedAt = 0, probedFor = 0;
  // Read while the fixture is constructed, which is before SetUp and before a test can change the
  // connection.
  const std::string before = LineConnectionSpec(1);
};

TEST_F(CallersTerminal, AutoAsksTheTerminalBeforeTheFirstText) {
  // The verdict rests on the distance between the two reports, not on the column itself: 40 to 41
  // on a wide row counts as UTF-8 just as 1 to 2 does. With one report missing, or replies that do
  // not end in R, the caller stays CP437.
  const struct {
    const char* name;
    std::string answer;
    bool utf8;
  } cases[] = {
      {"a UTF-8 terminal: one column", "\x1b[7;1R\x1b[7;2R", true},
      {"a CP437 terminal: two columns", "\x1b[7;1R\x1b[7;3R", false},
      {"on a wide row", "\x1b[12;40R\x1b[12;41R", true},
      {"both answers in pieces", "\x1b[7;1R\x1b", true},  // the rest below
      {"one answer only", "\x1b[7;1R", false},
      {"an answer that is no report", "\x1b[7;1x\x1b[7;2x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HingewayResetForTest();
    setenv("HINGEWAY_UTF8", "auto", 1);
    FakeCallerBytes(c.answer, 1000);
    // The first piece ends in a bare ESC and the rest follows 100 ms later, so the probe has to
    // hold an unfinished sequence between reads.
    if (std::string(c.name) == "both answers in pieces") FakeCallerBytes("[7;2R", 1100);
    FakeCallerBytes("q", 5000);  // keeps the script (and the caller) going
    EXPECT_EQ(Start(), 0);
    EXPECT_EQ(Session.CallerUtf8, c.utf8);
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test: question, removal, then the first text, with nothing before or between.
    EXPECT_EQ(Fake.sentToCaller.rfind(Question + TakenBack + FirstText, 0), 0u) << Fake.sentToCaller.substr(0, 40);
    // Within the bound, however the terminal answered.
    EXPECT_LE(probedFor, 250 + Utf8ProbeMs + 100);
  }
}

TEST_F(CallersTerminal, ATerminalThatNeverAnswersStaysCp437WithinTheBound) {
  setenv("HINGEWAY_UTF8", "auto", 1);
  // The key comes long after the probe has given up, so it has to reach the door as ordinary
  // typing.
  FakeCallerBytes("y", 10000);
  uint8_t key = 0;
  EXPECT_EQ(Start("IBM437", [&] { key = DoorReadKey(); }), 0);
  EXPECT_FALSE(Session.CallerUtf8);
  // The system-information pause, then the probe's two seconds, no more.
  EXPECT_GE(probedFor, 250 + Utf8ProbeMs);
  EXPECT_LE(probedFor, 250 + Utf8ProbeMs + 50);
  EXPECT_EQ(key, 'y');
}

TEST_F(CallersTerminal, TheAnswersNeverReachTheDoorButHisTypingDoes) {
  setenv("HINGEWAY_UTF8", "auto", 1);
  // He types Y and an arrow key while his terminal answers.
  FakeCallerBytes("Y\x1b[7;1R\x1b[A\x1b[7;2R", 1000);
  FakeCallerBytes("n", 3000);
  std::string keys;
  EXPECT_EQ(Start("IBM437", [&] {
              for (int i = 0; i < 3; ++i) keys += char(DoorReadKey());
            }),
            0);
  EXPECT_TRUE(Session.CallerUtf8);
  EXPECT_EQ(keys, std::string("Y") + char(5) + "n");  // the arrow as the kit's up key
}

TEST_F(CallersTerminal, NotAskedUnlessSetOrWhenUtf8IsKnown) {
  // The question needs auto, from the variable or the line, and a character set not already stated
  // as UTF-8. When UTF-8 is stated, the result is true without asking.
  const struct {
    const char* name;
    const char* variable;  // HINGEWAY_UTF8
    const char* line;      // HINGEWAY_COM1
    std::string charset;   // BBSDEV.DRP line 12
    bool asked, utf8;
  } cases[] = {
      {"nothing set", nullptr, nullptr, "IBM437", false, false},
      {"HINGEWAY_UTF8=1 is no question", "1", nullptr, "IBM437", false, false},  // the line's own setting (no line here)
      {"the host states UTF-8", nullptr, nullptr, "UTF-8", false, true},
      {"the host states UTF-8 and auto is set", "auto", nullptr, "UTF-8", false, true},
      {"the line's ,auto", nullptr, "stdio,auto", "IBM437", true, true},
      {"auto beside another stated set", "auto", nullptr, "windows-1252", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HingewayResetForTest();
    unsetenv("HINGEWAY_UTF8");
    if (c.variable) setenv("HINGEWAY_UTF8", c.variable, 1);
    // Rows without a line of their own get the original connection back, so the ",auto" row does
    // not affect the row after it.
    LineSetConnection(1, c.line ? c.line : before);
    // The UTF-8 replies are queued for every row, even where no question is expected.
    FakeCallerBytes("\x1b[7;1R\x1b[7;2R", 1000);
    FakeCallerBytes("q", 5000);
    EXPECT_EQ(Start(c.charset), 0);
    EXPECT_EQ(Session.CallerUtf8, c.utf8);
    EXPECT_EQ(Fake.sentToCaller.rfind(c.asked ? Question : FirstText, 0), 0u) << Fake.sentToCaller.substr(0, 40);
  }
}

TEST_F(CallersTerminal, ALocalDoorAsksNobody) {
  setenv("HINGEWAY_UTF8", "auto", 1);
  FakeLocalKeys("x", 5000);
  dir.write("TMBLR.CTL", "BBSTYPE BBSDEV\r\n");
  dir.write("BBSDEV.DRP", DosLines(WithLine(BbsdevEnigmaStdio, 2, "local")));
  EXPECT_EQ(ProgramRun([] { DoorStart("TMBLR.CTL"); }), 0);
  EXPECT_TRUE(Session.LocalMode);
  EXPECT_FALSE(Session.CallerUtf8);
  EXPECT_EQ(Fake.sentToCaller, "");
  EXPECT_EQ(DoorCallerColumns(), 80);  // the kit's own window, whatever the file says
  EXPECT_EQ(DoorCallerRows(), 24);
}

TEST_F(CallersTerminal, SizeAndTypeFromTheDropFile) {
  // A zero means the size was not given, and each dimension falls back by itself: 0 by 30 becomes
  // 80 by 30. The type stays empty without a version, and otherwise gets "CTerm " in front.
  const struct {
    const char* name;
    uint16_t columns, rows;
    std::string cterm;
    int wantColumns, wantRows;
    std::string type;
  } cases[] = {
      {"nothing said: 80 by 24", 0, 0, "", 80, 24, ""},
      {"the drop file's", 132, 50, "1.319", 132, 50, "CTerm 1.319"},
      {"rows only (DOOR.SYS)", 0, 30, "", 80, 30, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HingewayResetForTest();
    FakeOpenRemoteDoor();
    Session.CallerColumns = c.columns;
    Session.CallerRows = c.rows;
    Session.CtermVersion = c.cterm;
    EXPECT_EQ(DoorCallerColumns(), c.wantColumns);
    EXPECT_EQ(DoorCallerRows(), c.wantRows);
    EXPECT_EQ(DoorTerminalType(), c.type);
  }
}

TEST_F(CallersTerminal, ThePagePromptCountsTheCallersRows) {
  for (uint16_t rows : {uint16_t(0), uint16_t(10), uint16_t(50), uint16_t(2)}) {
    SCOPED_TRACE(rows);
    HingewayResetForTest();
    FakeOpenRemoteDoor();
    Session.CallerRows = rows;
    // One row is kept for the prompt, so 0 counts as 24 and gives 23 lines, 10 gives 9, 50 gives
    // 49 and 2 gives 1.
    const int page = (rows == 0 ? 24 : rows) - 1;
    FakeCallerBytes(" ", 1000);
    int linesBeforePrompt = -1;
    const int code = ProgramRun([&] {
      // Sixty lines are more than the longest page of 49, so a prompt that never comes leaves -1
      // and fails the comparison below.
      for (int i = 1; i <= 60 && linesBeforePrompt < 0; ++i) {
        DoorWriteLn("line");
        if (Fake.sentToCaller.find("<More>") != std::string::npos) linesBeforePrompt = i;
      }
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(linesBeforePrompt, page);
  }
}

}  // namespace
