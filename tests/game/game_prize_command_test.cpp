// The prize command (PRIZECOMMAND in TMBLR.CTL): read through the kit's
// hook, run in place of the search of USERS.DAT with the prize in its
// environment, and its answers as the caller, the sysop and the log see them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>
#include <utility>

#include "doorkit/console_utils.h"
#include "doorkit/control_file.h"
#include "tests/game/game_test_support.h"

using namespace gametest;

namespace {

const std::string Command = "/srv/bbs/doors/tumblerock/credit-prize.sh";

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The rows of a screen as ScreenText joins them.
std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  for (size_t at = 0, end; (end = screen.find('\n', at)) != std::string::npos; at = end + 1)
    rows.push_back(screen.substr(at, end - at));
  return rows;
}

ChildResult Exited(int code) {
  ChildResult r;
  r.started = true;
  r.exitCode = code;
  return r;
}

ChildResult Killed(int signal, bool timedOut = false) {
  ChildResult r;
  r.started = true;
  r.signal = signal;
  r.timedOut = timedOut;
  return r;
}

ChildResult NotStarted() {
  ChildResult r;
  r.error = "Permission denied";
  return r;
}

// A caller who opens the vault at once, takes prize choice and presses a key
// after the prize lines (a not-found caller never gets that far).
std::deque<Step> WinAtOnce(char choice) {
  return {Keys("Y"), Keys("N"), CombinationText, Keys("Y"), Keys(" "), Keys(std::string(1, choice)), Keys(" ")};
}

// The local screen at each of the game's pauses, with its length in ms.
std::vector<std::pair<uint32_t, std::string>> ScreensAtDelay;
void RecordingDelay(uint32_t ms) {
  ScreensAtDelay.emplace_back(ms, ScreenText());
  Fake.nowMs += ms;
  FakeDeliverDue();
}

class PrizeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  // A fresh day; TMBLR.CFG names a user file that does not exist.
  void Reset() {
    HingewayResetForTest();
    Platform.delay = RecordingDelay;
    ScreensAtDelay.clear();
    for (const char* name : {"TMBLR.DAT", "TMBWIN.DAT", "door.log"}) std::remove(name);
    dir.write("TMBLR.CFG", "NOWHERE/USERS.DAT\r\n30\r\n100\r\n");
    Session.LogFile = "door.log";
    Game.PrizeCommand = Command;
  }
  TempDir dir;
  Player player;
};

using Environment = std::map<std::string, std::string>;

// What JANE PUBLIC's win of the fixture's prize gives the command (a
// DOOR.SYS in the door's directory, no record number), with changes.
Environment JanesPrize(const Environment& changes) {
  Environment e = {{"TUMBLEROCK_PRIZE_NAME", "JANE PUBLIC"},
                   {"TUMBLEROCK_PRIZE_FIRST", "JANE"},
                   {"TUMBLEROCK_PRIZE_LAST", "PUBLIC"},
                   {"TUMBLEROCK_PRIZE_MINUTES", "30"},
                   {"TUMBLEROCK_PRIZE_FILE_POINTS", "100"},
                   {"TUMBLEROCK_PRIZE_CHOICE", "1"},
                   {"TUMBLEROCK_PRIZE_MINUTES_TO", "timebank"},
                   {"TUMBLEROCK_PRIZE_NODE", "1"},
                   {"TUMBLEROCK_PRIZE_DROP_KIND", "DOOR.SYS"},
                   {"TUMBLEROCK_PRIZE_DROP_FILE", FileCurrentDirectory() + "/DOOR.SYS"},
                   {"TUMBLEROCK_PRIZE_USER_RECORD", ""}};
  for (const auto& [name, value] : changes) e.at(name) = value;
  return e;
}

TEST_F(PrizeCommandTest, ThePrizeReachesTheCommandInItsEnvironmentOnly) {
  std::filesystem::create_directory(dir.path + "/node3");
  dir.write("node3/door32.sys", "2\r\n");
  struct Case {
    const char* name;
    Caller caller;
    char choice;
    const char* config;
    std::function<void()> door;
    Environment expected;
  } cases[] = {
      {"a DOOR32.SYS caller on node 3, time bank",
       {"JANE", "PUBLIC", false},
       '1',
       "NOWHERE/USERS.DAT\r\n30\r\n100\r\n",
       [this] {
         Session.BbsKind = BbsType::Door32;
         Session.NodeNumber = 3;
         Session.DropPath = UpcaseText(dir.path) + "/NODE3/";  // as /P leaves it
         Session.UserRecordNumber = 17;
       },
       JanesPrize({{"TUMBLEROCK_PRIZE_NODE", "3"},
                   {"TUMBLEROCK_PRIZE_DROP_KIND", "DOOR32.SYS"},
                   {"TUMBLEROCK_PRIZE_DROP_FILE", dir.path + "/node3/door32.sys"},
                   {"TUMBLEROCK_PRIZE_USER_RECORD", "17"}})},
      // A name that is shell syntax stays a value; no last name, no blank.
      {"a local logon without a last name, online time",
       {"ZED'$(ID)`X`;", "", true},
       '2',
       "NOWHERE/USERS.DAT\r\n-5\r\n0\r\n",
       [] { Session.BbsKind = BbsType::Local; },
       JanesPrize({{"TUMBLEROCK_PRIZE_NAME", "ZED'$(ID)`X`;"},
                   {"TUMBLEROCK_PRIZE_FIRST", "ZED'$(ID)`X`;"},
                   {"TUMBLEROCK_PRIZE_LAST", ""},
                   {"TUMBLEROCK_PRIZE_MINUTES", "-5"},
                   {"TUMBLEROCK_PRIZE_FILE_POINTS", "0"},
                   {"TUMBLEROCK_PRIZE_CHOICE", "2"},
                   {"TUMBLEROCK_PRIZE_MINUTES_TO", "online"},
                   {"TUMBLEROCK_PRIZE_DROP_KIND", "local"},
                   {"TUMBLEROCK_PRIZE_DROP_FILE", ""}})},
      {"a DOOR.SYS in the door's directory",
       {"JANE", "PUBLIC", true},
       '1',
       "NOWHERE/USERS.DAT\r\n30\r\n100\r\n",
       [] { Session.UserRecordNumber = 0; },
       JanesPrize({{"TUMBLEROCK_PRIZE_USER_RECORD", "0"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    dir.write("TMBLR.CFG", c.config);
    std::string sentWhileRunning, localWhileRunning;
    Fake.onProgram = [&](const ChildProgram&) {
      sentWhileRunning = Fake.sentToCaller;
      localWhileRunning = ScreenText();
      return Exited(0);
    };
    player.steps = WinAtOnce(c.choice);
    EXPECT_EQ(PlayGame(c.caller, player, c.door), 0);
    ASSERT_EQ(Fake.programs.size(), 1u);
    const ChildProgram& p = Fake.programs[0];
    EXPECT_EQ(p.candidates, std::vector<std::string>{"/bin/sh"});
    // The command's text is the sysop's, whatever the caller is called.
    EXPECT_EQ(p.arguments, (std::vector<std::string>{"-c", Command}));
    EXPECT_FALSE(p.sysopTerminal);
    EXPECT_EQ(p.timeoutMs, 30000);
    EXPECT_EQ(Environment(p.environment.begin(), p.environment.end()), c.expected);
    EXPECT_EQ(p.environment.size(), c.expected.size());
    // One dot while it runs, on both channels.
    if (!c.caller.local) {
      EXPECT_TRUE(EndsWith(sentWhileRunning, "Searching user records ."));
    }
    EXPECT_TRUE(Contains(localWhileRunning, "Searching user records .\n"));
    EXPECT_FALSE(dir.exists("NOWHERE/USERS.DAT"));
  }
}

TEST_F(PrizeCommandTest, EachAnswerAsTheCallerTheSysopAndTheLogSeeIt) {
  const struct Case {
    const char* name;
    ChildResult result;
    bool found;
    std::string reason;  // on the sysop's screen and in the log; empty: none
  } cases[] = {
      {"exit status 0: found", Exited(0), true, ""},
      {"exit status 1: not found", Exited(1), false, ""},
      {"exit status 2", Exited(2), false, "exit status 2"},
      {"the shell finds no such program", Exited(127), false, "exit status 127"},
      {"not started", NotStarted(), false, "could not be started: Permission denied"},
      {"still running after 30 seconds", Killed(15, true), false, "still running after 30 seconds, ended"},
      {"killed by a signal", Killed(9), false, "ended by signal 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Fake.onProgram = [&c](const ChildProgram&) {
      ScreensAtDelay.clear();  // the pauses after it
      return c.result;
    };
    player.steps = WinAtOnce('1');
    EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
    const std::string& sent = Fake.sentToCaller;
    EXPECT_TRUE(EndsWith(sent, "Returning you to your Renegade BBS...\r\n"));
    EXPECT_TRUE(Contains(sent, Colour(14) + "Searching user records ..\r\n"));
    EXPECT_EQ(Contains(sent, "Found username JANE PUBLIC!\r\n"), c.found);
    EXPECT_EQ(Contains(sent, "mins added in your Time Bank"), c.found);
    EXPECT_EQ(Contains(sent, "JANE PUBLIC" + Colour(7) + " was NOT found in user records, \r\n"), !c.found);
    EXPECT_FALSE(Contains(sent, "Prize command"));
    EXPECT_FALSE(Contains(sent, "Local Screen"));

    const std::string log = dir.read("door.log");
    const std::string win = c.found ? "win: attempt 1, prize 1 (time bank), JANE PUBLIC found by the prize command, "
                                      "added 30 minutes to the time bank and 100 file points\n"
                                    : "win: attempt 1, prize 1 (time bank), JANE PUBLIC NOT found by the prize "
                                      "command, nothing added\n";
    EXPECT_TRUE(Contains(log, win)) << log;
    EXPECT_TRUE(EndsWith(log, "end: normal, exit code 0\n")) << log;
    if (c.reason.empty()) {
      EXPECT_FALSE(Contains(log, "prize command:"));
      EXPECT_FALSE(Contains(Fake.localOutput, "Prize command"));
      continue;
    }
    const size_t reasonAt = log.find(" node 1 prize command: " + c.reason + "\n");
    EXPECT_LT(reasonAt, log.find(" node 1 win: ")) << log;
    // The sysop reads it above the status line through the not-found pause;
    // the caller's text goes on where it was.
    ASSERT_FALSE(ScreensAtDelay.empty());
    EXPECT_EQ(ScreensAtDelay[0].first, 5000u);
    const std::string screen = ScreensAtDelay[0].second;
    const std::vector<std::string> rows = Rows(screen);
    ASSERT_GE(rows.size(), 24u);
    EXPECT_EQ(rows[23], "(Local Screen Only)  Prize command: " + c.reason);
    EXPECT_TRUE(Contains(screen, "Searching user records ..\n\nError : JANE PUBLIC was NOT found in user records,"));
  }
}

TEST_F(PrizeCommandTest, ALongReasonStaysOnItsRow) {
  ChildResult r = NotStarted();
  r.error = std::string(200, 'e');
  Fake.onProgram = [&r](const ChildProgram&) {
    ScreensAtDelay.clear();
    return r;
  };
  player.steps = WinAtOnce('2');
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
  ASSERT_FALSE(ScreensAtDelay.empty());
  const std::string screen = ScreensAtDelay[0].second;
  const std::vector<std::string> rows = Rows(screen);
  ASSERT_GE(rows.size(), 24u);
  EXPECT_EQ(rows[23], CutTo("(Local Screen Only)  Prize command: could not be started: " + r.error, 79));
  // Nothing wrapped and scrolled the caller's text away.
  EXPECT_TRUE(Contains(screen, "Searching user records ..\n\nError : JANE PUBLIC was NOT found in user records,"));
}

// With the command, the caller's bytes are those of a user file whose one
// record is (or is not) his; without it, those of the user file as ever.
TEST_F(PrizeCommandTest, TheCallerReadsWhatTheUserFileWouldHaveShown) {
  auto play = [this](char choice, const std::function<void()>& setUp) {
    Reset();
    Game.PrizeCommand.clear();
    setUp();
    player.steps = WinAtOnce(choice);
    EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
    return Fake.sentToCaller;
  };
  for (char choice : {'1', '2'}) {
    SCOPED_TRACE(choice);
    for (const bool found : {true, false}) {
      SCOPED_TRACE(found ? "found" : "not found");
      const std::string users = UsersFile({{found ? "JANE PUBLIC" : "BOB SMITH", 1, 2, 3}});
      const std::string byUserFile = play(choice, [&] {
        dir.write("TMBLR.CFG", "USERS.DAT\r\n30\r\n100\r\n");
        dir.write("USERS.DAT", users);
      });
      const std::string byCommand = play(choice, [&] {
        Game.PrizeCommand = Command;
        Fake.onProgram = [found](const ChildProgram&) { return Exited(found ? 0 : 1); };
      });
      EXPECT_EQ(byCommand, byUserFile);
      EXPECT_EQ(Fake.programs.size(), 1u);
    }
    // Without the keyword (other lines the kit does not know are no matter),
    // the user file is searched and changed exactly as before.
    const std::string users = UsersFile({{"JANE PUBLIC", 1, 2, 3}});
    const std::string before = play(choice, [&] {
      dir.write("TMBLR.CFG", "USERS.DAT\r\n30\r\n100\r\n");
      dir.write("USERS.DAT", users);
    });
    const std::string usersBefore = dir.read("USERS.DAT");
    const std::string hooked = play(choice, [&] {
      dir.write("TMBLR.CFG", "USERS.DAT\r\n30\r\n100\r\n");
      dir.write("USERS.DAT", users);
      dir.write("TMBLR.CTL", "BBSTYPE DOORSYS\r\nPRIZE 100\r\n;PRIZECOMMAND x\r\n");
      Session.UnknownKeywordHook = ReadGameControlLine;
      EXPECT_EQ(ProgramRun([] { LoadControlFile("TMBLR.CTL"); }), 0);
    });
    EXPECT_TRUE(Fake.programs.empty());
    EXPECT_EQ(hooked, before);
    EXPECT_EQ(dir.read("USERS.DAT"), usersBefore);
    EXPECT_NE(usersBefore, users);
  }
}

TEST_F(PrizeCommandTest, ARequestToEndTheDoorEndsItAfterTheCommand) {
  Fake.onProgram = [](const ChildProgram&) {
    ProgramRequestTerminate();  // the command was ended with the door
    return Killed(15);
  };
  player.steps = WinAtOnce('1');
  EXPECT_EQ(PlayGame({"JANE", "PUBLIC", false}, player), 0);
  EXPECT_TRUE(EndsWith(Fake.sentToCaller, "Searching user records ."));
  EXPECT_TRUE(Contains(dir.read("door.log"), "prize command: ended by signal 15\n"));
}

struct SettingCase {
  const char* name;
  std::string lines;
  std::string command;  // empty: off
  bool refused = false;
};

TEST(PrizeCommandSetting, ReadThroughTheKitsHookForTheGamesOwnLines) {
  const std::string long79 = "/srv/bbs/" + std::string(70, 'c');
  const SettingCase cases[] = {
      {"absent: off", "BBSTYPE DOOR32\r\nPRIZE 100\r\n", ""},
      {"a script", "PRIZECOMMAND " + Command + "\r\n", Command},
      {"any letter case; the text trimmed, its inner blanks and case kept",
       "prizeCommand   sh Credit.sh  --Node 3   \r\n", "sh Credit.sh  --Node 3"},
      {"the later line wins", "PRIZECOMMAND first.sh\r\nQUIET\r\nPRIZECOMMAND second.sh\r\n", "second.sh"},
      {"a remark is no setting", "; PRIZECOMMAND x.sh\r\n", ""},
      {"79 characters", "PRIZECOMMAND " + long79 + "\r\n", long79},
      {"80 characters may have been cut", "PRIZECOMMAND " + long79 + "c\r\n", "", true},
      {"a longer one", "PRIZECOMMAND " + long79 + std::string(40, 'c') + "\r\n", "", true},
      {"without a command", "PRIZECOMMAND\r\n", "", true},
      {"with blanks only", "PRIZECOMMAND    \r\n", "", true},
  };
  TempDir dir;
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(c.name);
    HingewayResetForTest();
    Session.UnknownKeywordHook = ReadGameControlLine;
    dir.write("TMBLR.CTL", c.lines);
    EXPECT_EQ(ProgramRun([] { LoadControlFile("TMBLR.CTL"); }), 0);
    EXPECT_EQ(Game.PrizeCommand, c.command);
    EXPECT_EQ(Contains(Fake.localOutput, "ERROR: Invalid parameter"), c.refused);
  }
}

}  // namespace
