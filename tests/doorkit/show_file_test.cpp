/*
 * Drives DoorShowFile against a faked caller line and local screen, and compares the exact bytes
 * sent to the caller. The tests cover which file a name leads to, when the display pauses, where
 * the file ends, and what keys do while it is shown. Each one writes files to a temporary
 * directory, queues keys with a delay, calls Show, then reads Fake, Session and the screen. Tests
 * with several cases call SetUp again for each case, so output and keys start afresh.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "comm/comm_port.h"
#include "doorkit/door_io.h"
#include "doorkit/session.h"
#include "doorkit/show_file.h"
#include "platform/process/process.h"
#include "platform/terminal/console.h"
#include "tests/support/fake_platform.h"

namespace {

const std::string Prompt = "Continue,Stop,Non-stop ? ";
// One more than the 25 characters of Prompt. The tests compare the sent bytes exactly, so this
// count cannot be replaced by the prompt's length.
const std::string Erase(26, '\b');
const std::string Grey = "\x1b[0;37m";  // DoorTextColor(7) at the end

// Both ends are included: Lines(1, 23) is exactly the page shown before the first pause, and
// Lines(24, 30) is the rest of a 30-line file.
std::string Lines(int from, int to) {
  std::string text;
  char line[32];
  for (int i = from; i <= to; ++i) {
    std::snprintf(line, sizeof line, "Line %02d\r\n", i);
    text += line;
  }
  return text;
}

class ShowFileTest : public ::testing::Test {
 protected:
  // Also called from inside the case loops. It does not renew dir, so files written there by
  // earlier cases remain, and such loops either overwrite the same name or use a directory of
  // their own.
  void SetUp() override {
    HingewayResetForTest();
    FakeOpenRemoteDoor();
  }

  // Shows the file inside a program run, so a hang-up cannot escape the test.
  void Show(const std::string& name) {
    ProgramRun([&] { DoorShowFile(name); });
    // An unexpected prompt finds no key queued and ends in a lost carrier, so this check also
    // catches pauses that should not happen.
    EXPECT_TRUE(Fake.carrier) << name << ": the display waited for a key nobody sent";
  }

  // Looks at what is on the screen now, not at all that was written, so text that has been erased
  // is not found.
  bool LocalScreenShows(const std::string& text) { return ScreenText().find(text) != std::string::npos; }

  TempDir dir;
};

// Only S, in either case, stops the file; x and Enter continue just as N does. The closing colour
// sequence is sent even after a stop.
TEST_F(ShowFileTest, ThirtyLinesPauseAfterTwentyThree) {
  struct Case {
    std::string answer;
    std::string sent;
  } cases[] = {
      {"N", Lines(1, 23) + Prompt + Erase + Lines(24, 30) + Grey},
      {"n", Lines(1, 23) + Prompt + Erase + Lines(24, 30) + Grey},
      {"S", Lines(1, 23) + Prompt + Erase + Grey},
      {"s", Lines(1, 23) + Prompt + Erase + Grey},
      {"x", Lines(1, 23) + Prompt + Erase + Lines(24, 30) + Grey},
      {"\r", Lines(1, 23) + Prompt + Erase + Lines(24, 30) + Grey},
  };
  for (const Case& c : cases) {
    SetUp();
    dir.write("WRONG.ANS", Lines(1, 30));
    // The delay makes the answer arrive while the prompt is waiting. A key that is already there
    // would be met by the key checks made while the lines go out.
    FakeCallerBytes(c.answer, 1000);
    Show("WRONG.ANS");
    EXPECT_EQ(Fake.sentToCaller, c.sent) << "answer " << c.answer;
    EXPECT_FALSE(LocalScreenShows("Continue")) << "answer " << c.answer << ": the local prompt is cleared";
    EXPECT_EQ(Session.LocalFore, 7);
  }
}

TEST_F(ShowFileTest, OnlyNonStopEndsThePrompts) {
  struct Case {
    std::string answers[2];
    std::string sent;
  } cases[] = {
      {{"x", "x"}, Lines(1, 23) + Prompt + Erase + Lines(24, 46) + Prompt + Erase + Lines(47, 50) + Grey},
      {{"N", ""}, Lines(1, 23) + Prompt + Erase + Lines(24, 50) + Grey},
      {{"x", "S"}, Lines(1, 23) + Prompt + Erase + Lines(24, 46) + Prompt + Erase + Grey},
  };
  for (const Case& c : cases) {
    SetUp();
    dir.write("LONG.TXT", Lines(1, 50));
    FakeCallerBytes(c.answers[0], 1000);
    if (!c.answers[1].empty()) FakeCallerBytes(c.answers[1], 2000);
    Show("LONG.TXT");
    EXPECT_EQ(Fake.sentToCaller, c.sent) << c.answers[0] << c.answers[1];
  }
}

// Level 3 tries .ANS, then .ASC, then the bare name; level 2 passes over .ANS, and level 1 takes
// the bare name only. From level 4 up, .MUS comes before .ANS. A name that already has an
// extension is used as given, so MENU.TXT is not turned into MENU.TXT.ANS, and letter case does
// not matter in finding a file.
TEST_F(ShowFileTest, ExtensionSearchByGraphicsLevel) {
  struct Case {
    int level;
    std::vector<std::string> files;  // each holds its own name
    std::string name;
    std::string shown;  // empty: the missing-file line
  } cases[] = {
      {3, {"MENU.ANS", "MENU.ASC", "MENU"}, "MENU", "MENU.ANS"},
      {3, {"MENU.ASC", "MENU"}, "MENU", "MENU.ASC"},
      {3, {"MENU", "MENU.MUS"}, "MENU", "MENU"},
      {2, {"MENU.ANS", "MENU.ASC"}, "MENU", "MENU.ASC"},
      {1, {"MENU.ANS", "MENU.ASC", "MENU"}, "MENU", "MENU"},
      {1, {"MENU.ANS"}, "MENU", ""},
      {0, {"MENU"}, "MENU", "MENU"},
      {4, {"MENU.MUS", "MENU.ANS"}, "MENU", "MENU.MUS"},
      {4, {"MENU.ANS"}, "MENU", "MENU.ANS"},
      {7, {"MENU.MUS", "MENU.ANS"}, "MENU", "MENU.MUS"},
      {255, {"MENU.ANS", "MENU"}, "MENU", "MENU.ANS"},
      {3, {"menu.ans"}, "MENU", "menu.ans"},
      {3, {"MENU.TXT", "MENU.TXT.ANS"}, "MENU.TXT", "MENU.TXT"},
      {3, {"MENU.ANS"}, "menu.ANS", "MENU.ANS"},
  };
  for (const Case& c : cases) {
    SetUp();
    // Files left from an earlier case could satisfy the search and hide a wrong order.
    TempDir own;  // a fresh directory for each case
    for (const std::string& f : c.files) own.write(f, f);
    Session.GraphicsLevel = uint8_t(c.level);
    Show(c.name);
    const std::string expected =
        c.shown.empty() ? "File " + c.name + " missing - please inform sysop\r\n" : c.shown + Grey;
    EXPECT_EQ(Fake.sentToCaller, expected) << "level " << c.level << " " << c.name;
  }
}

// A file that the search finds as .ANS or .ASC runs without pauses, even at level 9. One found as
// .MUS, by its bare name or by a full name pauses, so MENU.ANS behaves differently when asked for
// as MENU and as MENU.ANS.
TEST_F(ShowFileTest, PausesDependOnHowTheFileWasFound) {
  struct Case {
    int level;
    std::string file, name;
    bool prompts;
  } cases[] = {
      {3, "MENU.ANS", "MENU", false},
      {2, "MENU.ASC", "MENU", false},
      {9, "MENU.ANS", "MENU", false},
      {4, "MENU.MUS", "MENU", true},
      {1, "MENU", "MENU", true},
      {3, "MENU.ANS", "MENU.ANS", true},
  };
  for (const Case& c : cases) {
    SetUp();
    TempDir own;
    own.write(c.file, Lines(1, 30));
    Session.GraphicsLevel = uint8_t(c.level);
    if (c.prompts) FakeCallerBytes("N", 1000);
    Show(c.name);
    const std::string expected =
        c.prompts ? Lines(1, 23) + Prompt + Erase + Lines(24, 30) + Grey : Lines(1, 30) + Grey;
    EXPECT_EQ(Fake.sentToCaller, expected) << c.name << " found as " << c.file;
  }
}

// The Ctrl-Z itself is not sent, nor is anything behind it. The cases with 4096 and 4097 bytes
// place it as the first and the second byte after a block boundary, where a check made on one
// block only would miss it.
TEST_F(ShowFileTest, TheFileEndsAtItsFirstCtrlZ) {
  std::string everyByte;  // several blocks of every byte value but Ctrl-Z
  // Values run from 0 to 254 with 'z' in place of 26, so nothing ends the file early. Bytes such
  // as 3 and 19 are in it too: they act as keys only when typed, not as file contents.
  for (int i = 0; i < 20000; ++i) everyByte += char(i % 255 == 26 ? 'z' : i % 255);
  struct Case {
    const char* name;
    std::string contents;
    std::string sent;
  } cases[] = {
      {"a 128-byte trailer", "Hello\x1a" + std::string(128, 'T'), "Hello"},
      {"Ctrl-Z first", "\x1aHidden", ""},
      {"empty file", "", ""},
      {"Ctrl-Z at a block boundary", std::string(4096, 'a') + "\x1a" + std::string(500, 'T'),
       std::string(4096, 'a')},
      {"Ctrl-Z after a block boundary", std::string(4097, 'b') + "\x1a" "T", std::string(4097, 'b')},
      {"many blocks, every byte value", everyByte, everyByte},
  };
  for (const Case& c : cases) {
    SetUp();
    dir.write("PIC.ANS", c.contents);
    Show("PIC");  // found as .ANS: no pauses
    EXPECT_EQ(Fake.sentToCaller, c.sent + Grey) << c.name;
  }
}

TEST_F(ShowFileTest, CtrlCAndCtrlKStopAndPurge) {
  struct Case {
    const char* name;
    bool fromCaller;
    std::string keys;
  } cases[] = {
      {"caller's Ctrl-C", true, "x\x03"},
      {"caller's Ctrl-K", true, "x\x0b"},
      {"sysop's Ctrl-C", false, "x\x03"},
  };
  for (const Case& c : cases) {
    SetUp();
    // This and LocalAnsi are set before the run so the checks below can show that an early stop
    // leaves both as they were.
    Session.MorePrompt = true;
    Session.LocalAnsi = false;
    dir.write("WRONG.ANS", Lines(1, 30));
    Fake.recordFossilCalls = true;
    if (c.fromCaller)
      FakeCallerBytes(c.keys, 1000);
    else
      FakeLocalKeys(c.keys, 1000);
    Show("WRONG.ANS");
    // Nothing of line 24 goes out, and one empty line follows; no colour.
    EXPECT_EQ(Fake.sentToCaller, Lines(1, 23) + Prompt + Erase + "\r\n") << c.name;
    // The purge (FOSSIL function 09h) comes before that empty line.
    std::vector<uint8_t> after;
    bool purged = false;
    for (const FossilCall& call : Fake.fossilCalls) {
      // Sends are collected only once a purge has been seen, so the list must hold just the CR and
      // LF; any file byte sent after the purge would show up in it.
      if (call.function == 0x09) purged = true;
      else if (purged && call.function == 0x01) after.push_back(call.al);
    }
    EXPECT_TRUE(purged) << c.name;
    EXPECT_EQ(after, (std::vector<uint8_t>{13, 10})) << c.name;
    EXPECT_TRUE(Session.MorePrompt) << c.name;
    EXPECT_FALSE(Session.LocalAnsi) << c.name;
  }
}

TEST_F(ShowFileTest, CtrlSHaltsUntilAnyKey) {
  dir.write("WRONG.ANS", Lines(1, 30));
  std::string sentWhileWaiting;
  // Overwritten at each idle call, so what remains is the output during the last wait, the halt,
  // and not during the earlier prompt.
  Fake.onIdle = [&] { sentWhileWaiting = Fake.sentToCaller; };
  FakeCallerBytes("x\x13", 1000);  // the prompt's answer, then Ctrl-S
  FakeCallerBytes("y", 5000);
  Show("WRONG.ANS");
  // While halted, the first byte of line 24 had been read but not sent.
  EXPECT_EQ(sentWhileWaiting, Lines(1, 23) + Prompt + Erase);
  // The y comes 5000 ms into the run, counted from a fake clock that stands at ten hours, so a
  // lower time would mean the halt ended without it.
  EXPECT_GE(Fake.nowMs, 10 * 3600 * 1000 + 5000u);
  // The key that resumes is not shown; the rest of the file follows.
  EXPECT_EQ(Fake.sentToCaller, Lines(1, 23) + Prompt + Erase + Lines(24, 30) + Grey);
}

TEST_F(ShowFileTest, CtrlSAnsweredWithCtrlSHaltsAgainAfterOneByte) {
  dir.write("WRONG.ANS", Lines(1, 30));
  std::vector<std::string> waits;
  Fake.onIdle = [&] {
    // Idle can be called many times during one wait; recording only changed output leaves one
    // entry per wait.
    if (waits.empty() || waits.back() != Fake.sentToCaller) waits.push_back(Fake.sentToCaller);
  };
  FakeCallerBytes("x\x13", 1000);
  FakeCallerBytes("\x13", 3000);
  FakeCallerBytes("y", 6000);
  Show("WRONG.ANS");
  ASSERT_EQ(waits.size(), 3u);  // the prompt, the first halt, the second halt
  EXPECT_EQ(waits[1], Lines(1, 23) + Prompt + Erase);
  EXPECT_EQ(waits[2], Lines(1, 23) + Prompt + Erase + "L");
  EXPECT_EQ(Fake.sentToCaller, Lines(1, 23) + Prompt + Erase + Lines(24, 30) + Grey);
}

TEST_F(ShowFileTest, AMissingFileIsOneLineOnBothChannels) {
  struct Case {
    int level;
    std::string name;
  } cases[] = {{3, "tmb.ans"}, {3, "MENU"}, {4, "C:\\NOWHERE\\SCREEN"}, {3, "DIR.ANS"}};
  for (const Case& c : cases) {
    SetUp();
    // Writing a file below DIR.ANS makes DIR.ANS a directory, so the name exists but must still be
    // reported as missing.
    dir.write("DIR.ANS/inside", "");  // a directory is not a screen file
    Session.GraphicsLevel = uint8_t(c.level);
    Session.MorePrompt = true;
    Session.LocalAnsi = false;
    Show(c.name);
    const std::string line = "File " + c.name + " missing - please inform sysop";
    EXPECT_EQ(Fake.sentToCaller, line + "\r\n") << c.name;
    EXPECT_EQ(ScreenRow(1), line) << c.name;
    EXPECT_EQ(ScreenRow(2), "") << c.name;
    EXPECT_EQ(Session.LocalFore, 0) << c.name << ": the colour is not reset";
    EXPECT_TRUE(Session.MorePrompt) << c.name;
    EXPECT_FALSE(Session.LocalAnsi) << c.name;
  }
}

TEST_F(ShowFileTest, TheLocalCopyGoesThroughTheAnsiInterpreter) {
  dir.write("PIC.ANS", "\x1b[2;5H\x1b[1;33mHi\x1b[0m");
  Session.LocalAnsi = false;
  Session.MorePrompt = true;
  Show("PIC");
  EXPECT_EQ(Fake.sentToCaller, "\x1b[2;5H\x1b[1;33mHi\x1b[0m" + Grey);
  EXPECT_EQ(ScreenRow(2), "    Hi");
  // Column first, then row. Yellow (33) gives colour 6, and bold adds 8, which makes 0x0E on
  // black.
  EXPECT_EQ(ScreenAttr(5, 2), 0x0E);
  EXPECT_FALSE(Session.LocalAnsi);
  EXPECT_TRUE(Session.MorePrompt);
}

TEST_F(ShowFileTest, NoLineEndAfterTheLastByte) {
  dir.write("PIC.ASC", "one\r\ntwo");
  Session.GraphicsLevel = 2;
  Show("PIC");
  EXPECT_EQ(Fake.sentToCaller, "one\r\ntwo" + Grey);
  EXPECT_EQ(ScreenRow(2), "two");
  // Three characters leave the cursor in column 4 of the same row; an added line end would have
  // moved it to column 1.
  EXPECT_EQ(ConsoleWhereX(), 4);
}

}  // namespace
