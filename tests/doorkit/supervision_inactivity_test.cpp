// The inactivity limit: a caller who sends nothing while the door waits for
// him is warned once and then the door ends, as it does at the time limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/door_input.h"
#include "doorkit/door_log.h"
#include "platform/process/process.h"
#include "platform/terminal/keyboard.h"
#include "tests/doorkit/supervision_fixture.h"
#include "tests/support/caller_terminal.h"

namespace {

const std::string EndLine = "(*** Inactivity timeout, returning to BBS ***)\r\n\r\n";

std::string Warning(int seconds) {
  return "\r\n(*** Still there? Press a key within " + std::to_string(seconds) +
         (seconds == 1 ? " second" : " seconds") + " or the door closes ***)\r\n";
}

constexpr uint64_t Start = 10 * 3600000ull;

class InactivityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenSupervisedDoor();
    MakeDoorRemote();
    Session.TimeLeft = 30000;  // the time limit stays far away
    Fake.hangUpWhenScriptEnds = false;
    warnedAtMs = 0;
    keys.clear();
    Fake.onIdle = [this] {
      if (warnedAtMs == 0 && Fake.sentToCaller.find("Still there?") != std::string::npos) warnedAtMs = Fake.nowMs;
    };
  }

  // Waits for keys until the door ends; returns the exit code.
  int WaitUntilTheEnd() {
    return ProgramRun([this] {
      for (;;) keys += char(WaitForKey());
    });
  }
  // The same as the program reads them, escape sequences decoded: what
  // reaches it is what counts as a key.
  int ReadKeysUntilTheEnd() {
    return ProgramRun([this] {
      for (;;) keys += char(DoorReadKey());
    });
  }

  uint64_t warnedAtMs = 0;  // when the warning had been sent, as the next sleep saw it
  std::string keys;
};

struct LimitCase {
  uint16_t limit;
  uint32_t warnAt;  // seconds into the wait; 0: no warning
};

TEST_F(InactivityTest, WarnedOnceThenEndedOnBothChannels) {
  // A minute before the end, or half way for two minutes or less.
  const LimitCase cases[] = {{300, 240}, {3600, 3540}, {65535, 65475}, {121, 61}, {120, 60},
                             {61, 30},   {10, 5},      {2, 1},         {1, 0}};
  for (const LimitCase& c : cases) {
    SCOPED_TRACE("INACTIVITY " + std::to_string(c.limit));
    SetUp();
    Session.InactivitySeconds = c.limit;
    EXPECT_EQ(WaitUntilTheEnd(), 0);
    EXPECT_EQ(Fake.sentToCaller, (c.warnAt ? Warning(c.limit - c.warnAt) : "") + EndLine);
    EXPECT_EQ(Fake.nowMs, Start + c.limit * 1000ull);
    EXPECT_EQ(warnedAtMs, c.warnAt ? Start + c.warnAt * 1000ull : 0);
    EXPECT_NE(ScreenText().find("Inactivity timeout, returning to BBS ***)"), std::string::npos);
    EXPECT_EQ(Session.EndReason, DoorEndReason::Inactivity);
    EXPECT_EQ(Session.EndDetail, "no key for " + std::to_string(c.limit) + " seconds");
  }
}

TEST_F(InactivityTest, OffUnlessSet) {
  FakeCallerBytes("k", 10 * 3600000);
  EXPECT_EQ(WaitForKey(), 'k');
  EXPECT_EQ(Fake.sentToCaller, "");
}

TEST_F(InactivityTest, AlsoWithoutTheStatusLine) {
  Session.StatusLineOn = false;
  Session.InactivitySeconds = 300;
  EXPECT_EQ(WaitUntilTheEnd(), 0);
  EXPECT_EQ(Fake.sentToCaller, Warning(60) + EndLine);
  EXPECT_EQ(Fake.nowMs, Start + 300000);
  EXPECT_EQ(warnedAtMs, Start + 240000);
}

TEST_F(InactivityTest, EachKeyOfTheCallerStartsTheCountAgain) {
  Session.InactivitySeconds = 300;
  FakeCallerBytes("a", 200000);  // before the warning
  FakeCallerBytes("b", 500000);  // after the second stretch's warning
  EXPECT_EQ(ReadKeysUntilTheEnd(), 0);
  EXPECT_EQ(keys, "ab");
  // One warning for each idle stretch that reached it. A stretch starts when
  // the key wait begins again after the key (its 20 ms pause not counted)
  // and is checked each time the clock's second turns.
  EXPECT_EQ(Fake.sentToCaller, Warning(60) + Warning(60) + EndLine);
  EXPECT_EQ(warnedAtMs, Start + 441000);
  EXPECT_EQ(Fake.nowMs, Start + 801000);
}

// Bytes a terminal sends on its own, every five seconds (anti-idle settings,
// flow control): the program gets no key from them, or none that shows a
// caller at the keyboard, and he is let go at the limit all the same.
TEST_F(InactivityTest, BytesThatAreNoKeysLeaveTheCallerIdle) {
  struct NoKey {
    const char* name;
    std::string bytes;
    std::string reachesTheProgram;  // every five seconds
  };
  const NoKey cases[] = {
      {"NUL", std::string(1, '\0'), ""},
      {"XON", "\x11", "\x11"},
      {"XOFF", "\x13", "\x13"},
      {"ESC [ Z", "\x1b[Z", ""},
      {"ESC [ 1 ~", "\x1b[1~", ""},
      {"Ctrl-A", "\x01", ""},
      {"Ctrl-N", "\x0e", ""},
  };
  for (const NoKey& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Session.InactivitySeconds = 60;
    for (uint64_t at = 2500; at <= 120000; at += 5000) FakeCallerBytes(c.bytes, at);
    EXPECT_EQ(ReadKeysUntilTheEnd(), 0);
    EXPECT_EQ(Fake.nowMs, Start + 60000);
    EXPECT_EQ(Fake.sentToCaller, Warning(30) + EndLine);
    std::string expected;
    for (int i = 0; i < 12; ++i) expected += c.reachesTheProgram;  // 2.5 s to 57.5 s
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(Session.EndReason, DoorEndReason::Inactivity);
  }
}

// Every key the program receives from the caller starts the stretch again:
// plain keys, ESC alone or before another key, the arrows (the left arrow
// arrives as the same byte as XOFF), and what is left of a sequence the
// program takes apart.
TEST_F(InactivityTest, KeysThatReachTheProgramCount) {
  struct Key {
    const char* name;
    std::string bytes;
    std::string delivered;
  };
  const Key cases[] = {
      {"a letter", "x", "x"},     {"Enter", "\r", "\r"},          {"ESC alone", "\x1b", "\x1b"},
      {"ESC and a key", "\x1bq", "\x1bq"}, {"up", "\x1b[A", "\x05"}, {"left", "\x1b[D", "\x13"},
      {"ESC [ 1 0 ~", "\x1b[10~", "~"},
  };
  for (const Key& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Session.InactivitySeconds = 60;
    FakeCallerBytes(c.bytes, 50000);
    EXPECT_EQ(ReadKeysUntilTheEnd(), 0);
    EXPECT_EQ(keys, c.delivered);
    // Warned at 30 s, then again 30 s into the stretch the key started.
    EXPECT_EQ(Fake.sentToCaller, Warning(30) + Warning(30) + EndLine);
    EXPECT_GE(Fake.nowMs, Start + 110000);
    EXPECT_LE(Fake.nowMs, Start + 111000);
  }
}

TEST_F(InactivityTest, TheSysopsKeysCountAsActivity) {
  Session.InactivitySeconds = 300;
  FakeLocalExtended(Scan::Up, 200000);  // no key for the game, but a key
  EXPECT_EQ(WaitUntilTheEnd(), 0);
  EXPECT_EQ(Session.TimeAdjust, 2);
  EXPECT_EQ(warnedAtMs, Start + 440000);
  EXPECT_EQ(Fake.nowMs, Start + 500000);
}

TEST_F(InactivityTest, AHotKeysWholeRunCountsAsActivity) {
  Session.InactivitySeconds = 300;
  FakeLocalExtended(35, 100000);  // ALT-H: the help, left with a key
  FakeLocalKeys("x", 400000);     // long after the caller would have been ended
  EXPECT_EQ(WaitUntilTheEnd(), 0);
  EXPECT_EQ(Fake.nowMs, Start + 700000);
}

TEST_F(InactivityTest, TheDoorsOwnPausesDoNotCount) {
  Session.InactivitySeconds = 300;
  const int code = ProgramRun([] {
    Platform.delay(250000);
    WaitForKey();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Fake.nowMs, Start + 550000);
}

}  // namespace

namespace {

// The sysop's screen as it stands: rows 1-24 cell by cell, cursor and colour.
struct LocalScreen {
  std::string cells;
  int x, y;
  uint8_t attr;
  bool operator==(const LocalScreen&) const = default;
};

LocalScreen LocalNow() {
  LocalScreen s{{}, ConsoleWhereX(), ConsoleWhereY(), Console.textAttr};
  for (int y = 1; y <= 24; ++y)
    for (int x = 1; x <= 80; ++x) {
      s.cells += char(ConsoleCharAt(x, y));
      s.cells += char(ConsoleAttrAt(x, y));
    }
  return s;
}

const std::string WarningStart = "(*** Still there? Press a key within 30 seconds or the door closes ***)";

class AnsiWarningTest : public InactivityTest {
 protected:
  void SetUp() override {
    InactivityTest::SetUp();
    Session.LocalAnsi = true;
    Session.InactivitySeconds = 60;
    // A screen with something of the caller's on the bottom row, in colour,
    // the sysop's own numbers over part of it, and the cursor left at a
    // prompt in a colour of its own.
    DoorClrScr();
    DoorTextColor(9);
    DoorWriteLn("   Tumblerock v1.3");
    DoorGotoXY(1, 24);
    DoorTextBackground(1);
    DoorTextColor(14);
    DoorWrite("The caller's own bottom row, yellow on blue, \xcd\xcd\xcd art \xb2\xb2");
    DoorTextBackground(0);
    ConsoleGotoXY(1, 24);
    ConsoleTextColor(15);
    ConsoleWrite("(Local Screen Only)  Correct Numbers: 1 2 3 4");
    DoorGotoXY(1, 20);
    DoorTextColor(7);
    DoorWrite("Enter correct combation : ");
    DoorClrEol();
    DoorTextColor(12);
    callerBefore = Fake.sentToCaller;
    localBefore = LocalNow();
    Fake.onIdle = [this] {
      if (Fake.sentToCaller.find("Still there?") != std::string::npos && warnedView.cells.empty()) {
        warnedView = CallerTerminalView(Fake.sentToCaller);
        warnedLocal = LocalNow();
      }
    };
  }

  // Reads keys until one reaches the program, takes the sysop's screen, then
  // writes one more character where the program would.
  int ReadOneKeyThenWrite() {
    return ProgramRun([this] {
      key = DoorReadKey();
      localAfter = LocalNow();
      DoorWrite("Z");
      ProgramEnd(0);
    });
  }

  std::string callerBefore;
  LocalScreen localBefore{}, localAfter{}, warnedLocal{};
  CallerView warnedView;
  uint8_t key = 0;
};

TEST_F(AnsiWarningTest, OnTheBottomRowThenBothScreensAreAsTheyWere) {
  FakeCallerBytes("q", 45000);  // a key the vault ignores
  EXPECT_EQ(ReadOneKeyThenWrite(), 0);
  EXPECT_EQ(key, 'q');

  // While it stood: the caller's bottom row held the warning, his cursor
  // stayed at the prompt; the sysop saw it on his row 24, nothing else moved.
  ASSERT_FALSE(warnedView.cells.empty());
  EXPECT_EQ(warnedView.rowText(24), WarningStart + std::string(9, ' '));
  EXPECT_EQ(CallerViewDifferences(warnedView, CallerTerminalView(callerBefore)).substr(0, 7), "(1,24) ");
  EXPECT_EQ(warnedView.cursorX, 27);
  EXPECT_EQ(warnedView.cursorY, 20);
  EXPECT_EQ(warnedLocal.cells.substr(23 * 160, 2), "(\x0e");
  EXPECT_EQ(warnedLocal.x, localBefore.x);
  EXPECT_EQ(warnedLocal.y, localBefore.y);
  EXPECT_EQ(warnedLocal.attr, localBefore.attr);
  EXPECT_EQ(warnedLocal.cells.substr(0, 23 * 160), localBefore.cells.substr(0, 23 * 160));

  // After the key: his screen from his own bytes, and the next character in
  // its place and colour, as if there had been no warning; the sysop's
  // screen cell for cell. So on a taller terminal too: the screen has not
  // scrolled since it was cleared, so the copy's rows are his.
  for (const int rows : {24, 25, 40}) {
    SCOPED_TRACE(rows);
    EXPECT_EQ(CallerViewDifferences(CallerTerminalView(Fake.sentToCaller, rows),
                                    CallerTerminalView(callerBefore + "Z", rows)),
              "");
  }
  EXPECT_TRUE(localAfter == localBefore);
  // The sysop's own line never went to the caller.
  EXPECT_EQ(Fake.sentToCaller.find("Local Screen Only"), std::string::npos);
  EXPECT_EQ(Fake.sentToCaller.find("Correct Numbers"), std::string::npos);
}

// After the screen scrolled (a long list, a long PLAYER.DOC) the copy no
// longer knows which of his rows holds which of its own: his terminal may be
// taller than 24 rows and scrolls later, or not at all. The warning then
// goes on the line below his prompt and comes down from there, reached by
// relative moves: on 24, 25 or 40 rows nothing is doubled or overwritten,
// and what he types follows his prompt.
class ScrolledWarningTest : public InactivityTest {
 protected:
  void SetUp() override {
    InactivityTest::SetUp();
    Session.LocalAnsi = true;
    Session.InactivitySeconds = 60;
    Session.MorePrompt = false;  // a list that runs on, as a screen file shows it
    DoorClrScr();
    for (int line = 1; line <= 30; ++line) {
      DoorTextColor(uint8_t(9 + line % 6));
      DoorWriteLn("Winner number " + std::to_string(line) + " \xcd\xcd opened the vault");
    }
    DoorTextColor(11);
    DoorWrite(Prompt);
    callerBefore = Fake.sentToCaller;
    Fake.onIdle = [this] {
      if (Fake.sentToCaller.find("Still there?") != std::string::npos && warned.empty()) warned = Fake.sentToCaller;
    };
  }
  // His terminal as if the door had only gone to a new line and back before
  // the next character: one blank line below the prompt.
  std::string AsIfALineBelow(const std::string& next) const {
    return callerBefore + "\r\n\x1b[A\r\x1b[" + std::to_string(Prompt.size()) + "C" + next;
  }
  static size_t Count(const CallerView& view, const std::string& text) {
    size_t n = 0;
    for (int row = 1; row <= int(view.cells.size()); ++row) n += view.rowText(row).find(text) != std::string::npos;
    return n;
  }
  const std::string Prompt = "Press a key to go on: ";
  std::string callerBefore, warned;
};

TEST_F(ScrolledWarningTest, OnTheLineBelowThePromptThenGoneOnAnyHeight) {
  FakeCallerBytes("q", 45000);
  EXPECT_EQ(ProgramRun([] {
              EXPECT_EQ(DoorReadKey(), 'q');
              DoorWrite("Z");
              ProgramEnd(0);
            }),
            0);
  ASSERT_FALSE(warned.empty());
  for (const int rows : {24, 25, 40}) {
    SCOPED_TRACE(rows);
    // While it stood: the prompt whole, once, the warning on the line below
    // it, the cursor at the prompt's end.
    const CallerView during = CallerTerminalView(warned, rows);
    EXPECT_EQ(Count(during, Prompt), 1u);
    ASSERT_LT(during.cursorY, rows);
    EXPECT_EQ(during.rowText(during.cursorY).substr(0, Prompt.size()), Prompt);
    EXPECT_EQ(during.cursorX, int(Prompt.size()) + 1);
    EXPECT_EQ(during.rowText(during.cursorY + 1).substr(0, WarningStart.size()), WarningStart);
    EXPECT_EQ(Count(during, "Winner number 30 "), 1u);
    // After: the answer after the prompt, nothing doubled, nothing overwritten.
    const CallerView after = CallerTerminalView(Fake.sentToCaller, rows);
    EXPECT_EQ(CallerViewDifferences(after, CallerTerminalView(AsIfALineBelow("Z"), rows)), "");
    EXPECT_EQ(Count(after, Prompt + "Z"), 1u);
    EXPECT_EQ(Count(after, "Still there?"), 0u);
  }
  // The sysop saw it on his row 24 and has his screen back.
  EXPECT_EQ(Fake.sentToCaller.find("Correct Numbers"), std::string::npos);
}

// A terminal stated to have 24 rows (BBSDEV.DRP) scrolls with the copy: the
// warning stays on his bottom row, as on a screen never scrolled.
TEST_F(ScrolledWarningTest, OnTheBottomRowOfATerminalStatedToHave24Rows) {
  Session.BbsKind = BbsType::Bbsdev;
  Session.CallerRows = 24;
  DoorClrScr();
  for (int line = 1; line <= 30; ++line) DoorWriteLn("Winner number " + std::to_string(line));
  DoorWrite(Prompt);
  warned.clear();
  FakeCallerBytes("q", 45000);
  EXPECT_EQ(ProgramRun([] {
              EXPECT_EQ(DoorReadKey(), 'q');
              ProgramEnd(0);
            }),
            0);
  ASSERT_FALSE(warned.empty());
  const CallerView during = CallerTerminalView(warned, 24);
  EXPECT_EQ(during.rowText(24).substr(0, WarningStart.size()), WarningStart);
  EXPECT_EQ(during.rowText(23).substr(0, 17), "Winner number 30 ");
  // Then his bottom row is his prompt again, as it was.
  const CallerView after = CallerTerminalView(Fake.sentToCaller, 24);
  EXPECT_EQ(after.rowText(24).substr(0, Prompt.size()), Prompt);
  EXPECT_EQ(Count(after, "Still there?"), 0u);
}

TEST_F(ScrolledWarningTest, TheLimitTakesItDownBeforeTheLastWords) {
  EXPECT_EQ(ReadKeysUntilTheEnd(), 0);
  for (const int rows : {24, 25, 40}) {
    SCOPED_TRACE(rows);
    const CallerView after = CallerTerminalView(Fake.sentToCaller, rows);
    EXPECT_EQ(CallerViewDifferences(after, CallerTerminalView(AsIfALineBelow(EndLine), rows)), "");
    EXPECT_EQ(Count(after, "Still there?"), 0u);
  }
}

TEST_F(AnsiWarningTest, ItStaysUntilAKeyReachesTheProgram) {
  FakeCallerBytes(std::string(1, '\0'), 40000);  // no key: the warning stays
  FakeCallerBytes("\x1b[Z", 42000);              // dropped whole: stays
  std::string rowAt45;
  Fake.onIdle = [&] {
    if (Fake.nowMs == Start + 45000) rowAt45 = CallerTerminalView(Fake.sentToCaller).rowText(24);
  };
  FakeCallerBytes("\x11", 50000);  // XON reaches the program: the row comes back, the caller stays idle
  EXPECT_EQ(ReadOneKeyThenWrite(), 0);
  EXPECT_EQ(key, 0x11);
  EXPECT_EQ(rowAt45.substr(0, WarningStart.size()), WarningStart);
  EXPECT_EQ(CallerViewDifferences(CallerTerminalView(Fake.sentToCaller), CallerTerminalView(callerBefore + "Z")), "");
  EXPECT_TRUE(localAfter == localBefore);
}

// An XON is no sign of anyone (terminals send it on their own): it comes
// to the program as a key, so the warning makes room for what the program
// draws, and stands again, with the seconds left, as soon as the door waits
// again; never taken down for good.
TEST_F(AnsiWarningTest, TheLimitPutsTheRowBackBeforeTheLastWords) {
  FakeCallerBytes("\x11", 50000);
  EXPECT_EQ(ReadKeysUntilTheEnd(), 0);
  EXPECT_EQ(keys, "\x11");
  EXPECT_EQ(Fake.nowMs, Start + 60000);
  const size_t first = Fake.sentToCaller.find("Still there? Press a key within 30 seconds");
  const size_t again = Fake.sentToCaller.find("Still there? Press a key within 10 seconds");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(again, std::string::npos);
  EXPECT_LT(first, again);
  EXPECT_EQ(Fake.sentToCaller.rfind("Still there?"), again);
  const std::string end = "(*** Inactivity timeout, returning to BBS ***)\r\n\r\n";
  ASSERT_GE(Fake.sentToCaller.size(), end.size());
  EXPECT_EQ(Fake.sentToCaller.substr(Fake.sentToCaller.size() - end.size()), end);
  // The same screen as a door that had sent the last words without a warning.
  EXPECT_EQ(CallerViewDifferences(CallerTerminalView(Fake.sentToCaller), CallerTerminalView(callerBefore + end)), "");
}

TEST_F(AnsiWarningTest, TheTimeLimitPutsTheRowBackToo) {
  Session.TimeLeft = 1;
  Session.InactivitySeconds = 90;  // warned at 45 s; the time is up at 60 s
  EXPECT_EQ(ReadKeysUntilTheEnd(), 0);
  EXPECT_EQ(Session.EndReason, DoorEndReason::TimeLimit);
  ASSERT_NE(Fake.sentToCaller.find("Still there?"), std::string::npos);
  const std::string end = "(*** Time limit exceeded ***)\r\n\r\n";
  EXPECT_EQ(CallerViewDifferences(CallerTerminalView(Fake.sentToCaller), CallerTerminalView(callerBefore + end)), "");
}

TEST_F(AnsiWarningTest, TheSysopsKeyPutsItBackAndStartsTheStretchAgain) {
  FakeLocalExtended(Scan::Up, 40000);
  std::string rowAt41;
  Fake.onIdle = [&] {
    if (Fake.nowMs == Start + 41000) rowAt41 = CallerTerminalView(Fake.sentToCaller).rowText(24);
  };
  EXPECT_EQ(ReadKeysUntilTheEnd(), 0);
  EXPECT_EQ(rowAt41, CallerTerminalView(callerBefore).rowText(24));
  // Warned again 30 s after the sysop's key, ended 60 s after it.
  EXPECT_NE(Fake.sentToCaller.find("Still there?"), Fake.sentToCaller.rfind("Still there?"));
  EXPECT_EQ(Fake.nowMs, Start + 100000);
}

TEST_F(AnsiWarningTest, ALocalCallerSeesItOnTheSysopsScreenAlone) {
  Session.LocalMode = true;
  const size_t sent = Fake.sentToCaller.size();
  Fake.onIdle = [this] {
    if (ConsoleCharAt(2, 24) == '*' && warnedLocal.cells.empty()) warnedLocal = LocalNow();
  };
  FakeLocalKeys("q", 45000);
  EXPECT_EQ(ReadOneKeyThenWrite(), 0);
  EXPECT_EQ(key, 'q');
  EXPECT_EQ(warnedLocal.cells.substr(23 * 160, 2), "(\x0e");
  EXPECT_TRUE(localAfter == localBefore);
  EXPECT_EQ(Fake.sentToCaller.size(), sent);
}

}  // namespace
