// The sysop's hot keys: the letter table, chat, help and the shell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doorkit/drop_files.h"
#include "doorkit/hot_keys.h"
#include "platform/platform.h"
#include "platform/process/process.h"
#include "platform/terminal/keyboard.h"
#include "tests/doorkit/supervision_fixture.h"

namespace {

// Feeds scripted sysop keys and caller bytes into the hot-key code through a fake platform, then
// compares the bytes sent to the caller, the emulated screen and the session fields. Keys reach
// the code by a direct dispatch, through the chat's own loop or through the ordinary key wait.
// Input must be scripted before the call under test, which consumes it before returning. The
// recorders that run in the middle of such a call are plain functions, so they hand their findings
// back in namespace variables that outlive a test and are cleared before reuse.
char firedLetter = 0;
// A table action takes no argument, so the letter is built into the function itself: index 0
// records 'A', index 25 records 'Z'.
template <int Index>
void RecordLetter() {
  firedLetter = char('A' + Index);
}
// The fold expands to one assignment per index, giving entry 0 RecordLetter<0> and so on. It
// replaces the installed actions but leaves the labels alone.
template <int... I>
void InstallRecorders(std::integer_sequence<int, I...>) {
  ((Session.HotKeyTable[I].action = RecordLetter<I>), ...);
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The light colours set bold with 1; the grey starts with 0, which clears that bold again.
constexpr const char* ColourLightRed = "\x1b[1;31m";
constexpr const char* ColourLightBlue = "\x1b[1;34m";
constexpr const char* ColourYellow = "\x1b[1;33m";
constexpr const char* ColourGrey = "\x1b[0;37m";
// The opening already ends in the sysop's light blue, so a chat in which he alone types sends no
// further colour until the closing grey.
const std::string ChatOpening = std::string("\r\n") + ColourLightRed + "Chat mode enabled. ESC exits.\r\n" + ColourLightBlue;

}  // namespace

class SupervisionHotKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenSupervisedDoor(); }
};

TEST_F(SupervisionHotKeysTest, InstallHotKeysFillsTheKitsFourKeys) {
  // A stray entry under 'A' shows that installing clears the table first; if it survived, the
  // count below would be 5.
  Session.HotKeyTable[0].action = SysopChat;
  Session.HotKeyTable[0].hasLabel = true;
  InstallHotKeys();
  const std::pair<char, const char*> expected[] = {
      {'C', "Forced Chat"}, {'D', "Drop To Dos"}, {'H', "Help"}, {'I', "System Info"}};
  int filled = 0;
  for (int i = 0; i < 26; ++i) {
    const HotKeyEntry& e = Session.HotKeyTable[i];
    // Either half is enough to count, so an action without a label, or a label without an action,
    // is noticed too.
    if (e.action || e.hasLabel) ++filled;
  }
  EXPECT_EQ(filled, 4);
  for (const auto& [letter, label] : expected) {
    const HotKeyEntry& e = Session.HotKeyTable[letter - 'A'];
    EXPECT_TRUE(e.hasLabel) << letter;
    EXPECT_EQ(e.label, label) << letter;
  }
  EXPECT_EQ(Session.HotKeyTable['C' - 'A'].action, SysopChat);
  EXPECT_EQ(Session.HotKeyTable['D' - 'A'].action, DropToDos);
  EXPECT_EQ(Session.HotKeyTable['H' - 'A'].action, HotKeyHelp);
  EXPECT_EQ(Session.HotKeyTable['I' - 'A'].action, ShowSystemInformation);
}

TEST_F(SupervisionHotKeysTest, EveryAltLetterRunsItsOwnEntryAndNothingElseDoes) {
  InstallRecorders(std::make_integer_sequence<int, 26>{});
  for (int code = 0; code < 256; ++code) {
    char letter = 0;
    // Looks the code up backwards; letter stays 0 for a code that belongs to no ALT letter.
    for (char l = 'A'; l <= 'Z'; ++l)
      if (Scan::AltLetter(l) == code) letter = l;
    firedLetter = 0;
    uint8_t s = uint8_t(code);
    DispatchHotKey(s);
    EXPECT_EQ(firedLetter, letter) << "scan code " << code;
    // The dispatcher takes the code by reference and zeroes it once an action has run, so the key
    // is not handled twice. ALT-H, code 35, comes back as 0 here.
    EXPECT_EQ(s, letter ? 0 : code) << "scan code " << code;
  }
}

TEST_F(SupervisionHotKeysTest, ALetterWithoutAnActionLeavesTheScanCode) {
  // X is not among the kit's keys, so its code 45 must come back unchanged for others to use.
  uint8_t s = Scan::AltLetter('X');
  DispatchHotKey(s);
  EXPECT_EQ(s, 45);
}

TEST_F(SupervisionHotKeysTest, ChatWrapMovesThePartialWordWithItsCorrection) {
  MakeDoorRemote();
  // 58 letters and a space leave the cursor at column 60.
  const std::string typed = std::string(58, 'x') + " hello\bpabcdefghijk";
  // "hello" less its last letter fills columns 60 to 63, and the twelve letters after it reach
  // column 75, where the chat wraps.
  FakeLocalKeys(typed + "\x1b");
  SysopChat();

  // The word was erased back to column 60 and written again on the next line.
  const int row = ConsoleWhereY();
  EXPECT_EQ(ScreenRow(row - 1), std::string(58, 'x'));
  EXPECT_EQ(ScreenCells(row, 1, 16), "hellpabcdefghijk");
  // The typed backspace and each of the 16 erasures go out as back, space, back. The ESC that ends
  // the chat is echoed as well, before the grey.
  const std::string sent = ChatOpening + std::string(58, 'x') + " hello\b \bpabcdefghijk" +
                           Repeat("\b \b", 16) + "\r\nhellpabcdefghijk\x1b" + ColourGrey;
  EXPECT_EQ(Fake.sentToCaller, sent);
}

TEST_F(SupervisionHotKeysTest, ChatWithoutASpaceOnlyStartsANewLine) {
  MakeDoorRemote();
  // The 75th letter reaches the wrap column with no space to break at, so nothing is erased or
  // carried over and the first z opens the new line.
  FakeLocalKeys(std::string(75, 'y') + "zz\x1b");
  SysopChat();
  const int row = ConsoleWhereY();
  EXPECT_EQ(ScreenRow(row - 1), std::string(75, 'y'));
  EXPECT_EQ(ScreenCells(row, 1, 2), "zz");
  EXPECT_EQ(Fake.sentToCaller, ChatOpening + std::string(75, 'y') + "\r\nzz\x1b" + ColourGrey);
}

TEST_F(SupervisionHotKeysTest, ChatShowsEachSideInItsColourAndEndsLinesWithCrLf) {
  MakeDoorRemote();
  Fake.hangUpWhenScriptEnds = false;
  // The times in milliseconds fix the order of the two sides: the caller's line, the sysop's
  // letter, then an ESC from the caller, which ends the chat too.
  FakeCallerBytes("a\r", 0);
  FakeLocalKeys("b", 100);
  FakeCallerBytes("\x1b", 200);
  SysopChat();
  // A colour is sent when the speaker changes, even for the closing ESC, and the caller's bare CR
  // goes out as CR LF.
  EXPECT_EQ(Fake.sentToCaller, ChatOpening + ColourYellow + "a\r\n" + ColourLightBlue + "b" + ColourYellow +
                                   "\x1b" + ColourGrey);
  const int row = ConsoleWhereY();
  EXPECT_EQ(ScreenCells(row - 1, 1, 1), "a");
  // The low digit is the foreground and the high one the background: 0x0E is yellow on black, 0x09
  // below light blue on black.
  EXPECT_EQ(ScreenAttr(1, row - 1), 0x0E);
  EXPECT_EQ(ScreenCells(row, 1, 1), "b");
  EXPECT_EQ(ScreenAttr(1, row), 0x09);
  EXPECT_EQ(Session.LocalFore, 7);
}

namespace {
std::vector<std::string> helpRows;  // rows 1 to 24 while the help was showing
std::vector<uint8_t> helpAttrs;
// Runs at each idle moment, because the help has put the old screen back by the time it returns.
// It waits for the prompt at the bottom, so a half-drawn screen is not taken, and keeps only the
// first capture.
void CaptureHelpScreen() {
  if (!helpRows.empty() || ScreenText().find("Any key to continue") == std::string::npos) return;
  for (int y = 1; y <= 24; ++y) helpRows.push_back(ScreenRow(y));
  helpAttrs = {ScreenAttr(1, 1), ScreenAttr(1, 5), ScreenAttr(9, 5), ScreenAttr(1, 7), ScreenAttr(1, 20)};
}
}  // namespace

TEST_F(SupervisionHotKeysTest, HelpScreenShowsTheKeysAndRestoresScreenAndColours) {
  MakeDoorRemote();
  helpRows.clear();
  Fake.onIdle = CaptureHelpScreen;
  Fake.hangUpWhenScriptEnds = false;
  for (int y = 1; y <= 10; ++y) ConsoleWriteLn("row " + std::to_string(y));
  SetLocalFore(13);
  SetLocalBack(1);
  ConsoleWrite("tail");
  // Two bytes a cell, character and attribute, for all 25 rows.
  std::vector<uint8_t> before(Console.videoMemory, Console.videoMemory + 80 * 25 * 2);
  // The key must come from the local keyboard: a caller's byte does not end the help.
  FakeCallerBytes("c", 500);
  FakeLocalExtended(Scan::F1, 1000);  // an extended key is taken whole
  HotKeyHelp();

  const std::string bar(30, '\xC4');
  std::vector<std::string> expected = {
      "\xDA" + bar + "\xBF",
      "\xB3  Hingeway Hot-Key Help Info  \xB3",
      "\xC0" + bar + "\xD9",
      "",
      "UP-ARR: Time limit + 2",
      "DN-ARR: Time limit - 2",
      "ALT-C:  Forced Chat",
      "ALT-D:  Drop To Dos",
      "ALT-H:  Help",
      "ALT-I:  System Info",
  };
  // Pads the ten rows above to 19, so that the prompt lands on row 20; the second resize adds the
  // empty rows 21 to 24.
  expected.resize(19);
  expected.push_back("- Any key to continue -");
  expected.resize(24);
  EXPECT_EQ(helpRows, expected);
  EXPECT_EQ(helpAttrs, (std::vector<uint8_t>{0x1E, 0x1B, 0x17, 0x1B, 0x1A}));

  // The caller saw only the announcement.
  EXPECT_EQ(Fake.sentToCaller, "\r\nSysop using system, please stand-by....\r\n");
  EXPECT_EQ(Fake.callerQueue, "c");
  // The screen as it was when the help began, with the announcement on it.
  for (int y = 1; y <= 10; ++y) EXPECT_EQ(ScreenRow(y), "row " + std::to_string(y));
  EXPECT_EQ(ScreenRow(11), "tail");
  EXPECT_EQ(ScreenRow(12), "Sysop using system, please stand-by....");
  // Only the first 11 rows are compared, since the announcement went onto row 12 after the copy
  // was made.
  EXPECT_EQ(std::memcmp(before.data(), Console.videoMemory, 11 * 80 * 2), 0);
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 13);
  EXPECT_EQ(Session.LocalFore, 13);
  EXPECT_EQ(Session.LocalBack, 1);
  EXPECT_EQ(Console.textAttr, 0x1D);
  EXPECT_FALSE(KeyboardKeyPressed());  // F1's scan code did not stay behind
}

TEST_F(SupervisionHotKeysTest, AltHInsideChatShowsHelpAndTheChatGoesOn) {
  MakeDoorRemote();
  helpRows.clear();
  Fake.onIdle = CaptureHelpScreen;
  Fake.hangUpWhenScriptEnds = false;
  FakeLocalKeys("ab");
  // The gaps keep each key with its reader: the help opens at 100 ms, the space at 2000 closes it,
  // and what comes at 3000 belongs to the chat again.
  FakeLocalExtended(Scan::AltLetter('H'), 100);
  FakeLocalKeys(" ", 2000);  // ends the help
  FakeLocalKeys("c\x1b", 3000);
  SysopChat();
  // An assertion that stops the test, because the next line indexes the rows.
  ASSERT_EQ(helpRows.size(), 24u);
  EXPECT_EQ(helpRows[8], "ALT-H:  Help");
  // No colour is sent again after the help: the c simply follows the announcement.
  EXPECT_EQ(Fake.sentToCaller, ChatOpening + "ab\r\nSysop using system, please stand-by....\r\nc\x1b" + ColourGrey);
  EXPECT_EQ(ScreenText().find("Hot-Key"), std::string::npos);
  const int row = ConsoleWhereY();
  EXPECT_EQ(ScreenRow(row - 2), "ab");
  EXPECT_EQ(ScreenRow(row - 1), "Sysop using system, please stand-by....");
  EXPECT_EQ(ScreenCells(row, 1, 1), "c");
}

namespace {

struct ShellRun {
  std::string program;
  bool portOpenWhileRunning = true;
  // Length of the driver call log when the shell started; it divides the calls that closed the
  // port from those that reopened it.
  size_t fossilCallsBefore = 0;
};
ShellRun shellRun;
// Empty until the interpreter has run, so a shell that never started can be told apart from one
// that did.
std::optional<ShellRun> lastRun;

// A harmless command interpreter: it records how it was started and scribbles
// on the screen, as a real shell would.
int RecordingInterpreter(const std::vector<std::string>& candidates) {
  ShellRun run;
  run.program = candidates.empty() ? std::string() : candidates.front();
  run.portOpenWhileRunning = Session.PortOpen;
  run.fossilCallsBefore = Fake.fossilCalls.size();
  lastRun = run;
  // Overwrites all 25 rows, status line included, and the cursor is moved too, so the later screen
  // checks pass only if both were really restored.
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) ConsoleCharAt(x, y) = 'S';
  ConsoleGotoXY(10, 10);
  return 0;
}

// Puts both variables back when the test leaves its scope, also when a failed assertion returns
// early.
class EnvironmentGuard {
 public:
  EnvironmentGuard() {
    for (const char* name : {"COMSPEC", "SHELL"}) {
      const char* v = std::getenv(name);
      // The text is copied, as a later setenv may invalidate getenv's pointer. An unset variable
      // is kept apart from an empty one.
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
  }
  ~EnvironmentGuard() {
    for (const auto& [name, value] : saved_) Set(name, value);
  }
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace

TEST_F(SupervisionHotKeysTest, AltDClosesThePortRunsTheShellAndRestoresEverything) {
  EnvironmentGuard env;
  EnvironmentGuard::Set("COMSPEC", std::nullopt);
  EnvironmentGuard::Set("SHELL", "/bin/true");
  MakeDoorRemote();
  // Recording starts after the port was opened, so the log holds only what the shell's run causes.
  Fake.recordFossilCalls = true;
  lastRun.reset();
  Platform.runCommandInterpreter = RecordingInterpreter;
  ConsoleWrite("before the shell");
  UpdateStatusLine();
  FakeLocalExtended(Scan::AltLetter('D'));
  // ALT-D is handled inside the key wait and returns nothing, so the wait needs this ordinary key
  // to end.
  FakeLocalKeys("k");
  EXPECT_EQ(WaitForKey(), 'k');

  ASSERT_TRUE(lastRun.has_value());
  EXPECT_EQ(lastRun->program, "/bin/true");
  EXPECT_FALSE(lastRun->portOpenWhileRunning);
  std::vector<uint8_t> before, after;
  for (size_t i = 0; i < Fake.fossilCalls.size(); ++i)
    if (Fake.fossilCalls[i].function != 0x03)  // status polls aside
      (i < lastRun->fossilCallsBefore ? before : after).push_back(Fake.fossilCalls[i].function);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before.back(), 0x05);  // closed
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), 0x04);   // opened again
  for (uint8_t f : after) EXPECT_NE(f, 0x00);  // the speed is not set again
  EXPECT_TRUE(Session.PortOpen);
  EXPECT_EQ(Fake.sentToCaller, "\r\nSysop dropping to Dos, please stand-by....\r\n");
  // The screen came back, status line and all, with the cursor.
  EXPECT_EQ(ScreenRow(1), "before the shell");
  EXPECT_EQ(ScreenRow(2), "Sysop dropping to Dos, please stand-by....");
  EXPECT_EQ(ScreenRow(4), "");
  EXPECT_EQ(ScreenCells(25, 1, 10), "JOHN SMITH");
  // The text stood on row 1, and the announcement's leading and closing line ends put it on row 2
  // and the cursor on row 3.
  EXPECT_EQ(ConsoleWhereY(), 3);
  EXPECT_EQ(ConsoleWhereX(), 1);
}

TEST_F(SupervisionHotKeysTest, TheShellIsTheEnvironmentsCommandInterpreter) {
  // COMSPEC, then SHELL, then /bin/sh: each tried when the one before cannot start.
  using Candidates = std::vector<std::string>;
  struct Case {
    // No value means unset. The fourth case sets COMSPEC to an empty string, which must be passed
    // over like an unset one.
    std::optional<std::string> comspec, shell;
    Candidates tried;
  } cases[] = {
      {"/usr/bin/env", "/bin/bash", {"/usr/bin/env", "/bin/bash", "/bin/sh"}},
      {"bash", std::nullopt, {"bash", "/bin/sh"}},
      {std::nullopt, "/bin/bash", {"/bin/bash", "/bin/sh"}},
      {std::string(), "/bin/dash", {"/bin/dash", "/bin/sh"}},
      {std::nullopt, std::nullopt, {"/bin/sh"}},
  };
  EnvironmentGuard env;
  for (const Case& c : cases) {
    // A fresh door for each case, because the check expects exactly one recorded attempt.
    OpenSupervisedDoor();
    EnvironmentGuard::Set("COMSPEC", c.comspec);
    EnvironmentGuard::Set("SHELL", c.shell);
    DropToShell();
    EXPECT_EQ(Fake.interpreters, std::vector<Candidates>{c.tried}) << c.tried.front();
  }
}

TEST_F(SupervisionHotKeysTest, WithoutALocalTerminalThereIsNoShell) {
  MakeDoorRemote();
  Fake.recordFossilCalls = true;
  KeyboardSetEnded(true);
  EXPECT_FALSE(SysopHasTerminal());
  DropToShell();
  EXPECT_TRUE(Fake.interpreters.empty());
  // Not one driver call: without a terminal the shell is refused before the port is touched, and
  // the caller stays connected.
  EXPECT_TRUE(Fake.fossilCalls.empty());
  EXPECT_TRUE(Session.PortOpen);
}
