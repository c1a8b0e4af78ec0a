// What the game writes in the door log: each play from its start to its end,
// and the side modes' work.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/game_test_support.h"

using namespace gametest;

namespace {

// Plays scripted games and runs the side modes, then compares the events in the door log, in
// order, with the expected lines. ToTheVault and Enter build the scripts, and Events strips from
// each line what varies or repeats. Plays switch the log on through Session.LogFile once the kit
// is reset; the side modes take its name from the control file. These users are written to
// USERS.DAT before each test, so additions can be checked against known numbers.
const std::vector<UserFields> Users = {{"ALDER FINCH", 5, 10, 20}, {"JANE PUBLIC", 40, 50, 60}};

// The log's events: each line without its date, time and node (or "local"),
// the door's directory written as "<door>".
std::vector<std::string> Events(const TempDir& dir) {
  std::vector<std::string> events;
  const std::string text = dir.read("door.log");
  size_t start = 0;
  // Only text up to a newline counts as a line. A tail without one leaves start short of the end,
  // which the check after the loop reports.
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // Fixes the date and the first digit of the hour, so any time from 10:00 to 19:59 passes.
    EXPECT_EQ(line.rfind("2026-12-16 1", 0), 0u) << line;
    const size_t who = 20;  // after "2026-12-16 10:00:00 "
    // "node 1 start" has its number at offset 25, so the search starts there and the event begins
    // after the next blank, at 27. With "local start" the first blank is at 25 and the event
    // begins at 26.
    const size_t event = line.compare(who, 5, "node ") == 0 ? line.find(' ', who + 5) + 1 : line.find(' ', who) + 1;
    // This text hides the outer one only within the loop body; the loop's own search still runs
    // over the whole log.
    std::string text = line.substr(event);
    // The slash is part of the search but not of the replaced length, so it stays and gives
    // "<door>/DOOR.SYS".
    if (const size_t at = text.find(dir.path + "/"); at != std::string::npos) text.replace(at, dir.path.size(), "<door>");
    events.push_back(text);
  }
  EXPECT_EQ(start, text.size()) << "the log ends in the middle of a line";
  return events;
}

// Y accepts ANSI and N declines the instructions.
std::deque<Step> ToTheVault() { return {Keys("Y"), Keys("N")}; }

// The entry is stored as a step and not run here, so passing CombinationText or WrongEntry itself
// puts off the call until the game asks. The answer confirms the entry with Y, takes it back with
// N or quits with q.
void Enter(std::deque<Step>& steps, Step entry, const char* answer = "Y") {
  steps.push_back(std::move(entry));
  steps.push_back(Keys(answer));
}

// Belongs to a default Caller, who is JANE PUBLIC on the local console.
const std::string Start = "start: JANE PUBLIC, <door>/DOOR.SYS, local, 60 min left";
const std::string NormalEnd = "end: normal, exit code 0";

class GameLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HingewayResetForTest();
    dir.write("TMBLR.CFG", "USERS.DAT\r\n30\r\n100\r\n");
    dir.write("USERS.DAT", UsersFile(Users));
  }
  TempDir dir;
};

// The exit code comes last with a default of 0, so the cases can leave it out.
struct PlayCase {
  const char* name;
  Caller caller;
  std::deque<Step> steps;
  std::vector<std::string> events;
  int code = 0;
};

TEST_F(GameLogTest, EachPlayFromItsStartToItsEnd) {
  std::vector<PlayCase> cases;
  {
    PlayCase c{"a win on the second attempt, minutes into the time bank", {}, ToTheVault(), {}};
    Enter(c.steps, WrongEntry);
    Enter(c.steps, CombinationText);
    // The keys leave the win screen, choose prize 1 and leave the closing screen.
    for (const char* k : {" ", "1", " "}) c.steps.push_back(Keys(k));
    c.events = {Start, "ansi: yes", "plays: added to TMBLR.DAT", "attempt 1: wrong", "attempt 2: right",
                "win: attempt 2, prize 1 (time bank), JANE PUBLIC found in USERS.DAT, added 30 minutes to the "
                "time bank and 100 file points",
                NormalEnd};
    cases.push_back(c);
  }
  {
    PlayCase c{"a win with minutes onto today's online time", {}, ToTheVault(), {}};
    Enter(c.steps, CombinationText);
    // The x is not a choice on the menu. It leaves no trace in the log, and the 2 after it counts.
    for (const char* k : {" ", "x", "2", " "}) c.steps.push_back(Keys(k));
    c.events = {Start, "ansi: yes", "plays: added to TMBLR.DAT", "attempt 1: right",
                "win: attempt 1, prize 2 (online time), JANE PUBLIC found in USERS.DAT, added 30 minutes to "
                "today's online time and 100 file points",
                NormalEnd};
    cases.push_back(c);
  }
  {
    PlayCase c{"a winner missing from the user file", {"ZED", "NOBODY"}, ToTheVault(), {}};
    Enter(c.steps, CombinationText);
    // One key fewer than for a winner who is found: this run ends right after the choice.
    for (const char* k : {" ", "1"}) c.steps.push_back(Keys(k));
    c.events = {"start: ZED NOBODY, <door>/DOOR.SYS, local, 60 min left", "ansi: yes",
                "plays: added to TMBLR.DAT", "attempt 1: right",
                "win: attempt 1, prize 1 (time bank), ZED NOBODY NOT found in USERS.DAT, nothing added", NormalEnd};
    cases.push_back(c);
  }
  {
    PlayCase c{"a loss", {}, ToTheVault(), {}};
    for (int i = 0; i < 5; ++i) Enter(c.steps, WrongEntry);
    c.steps.push_back(Keys(" "));
    c.events = {Start, "ansi: yes", "plays: added to TMBLR.DAT"};
    for (int i = 1; i <= 5; ++i) c.events.push_back("attempt " + std::to_string(i) + ": wrong");
    c.events.push_back("loss: five wrong entries");
    c.events.push_back(NormalEnd);
    cases.push_back(c);
  }
  {
    PlayCase c{"a quit, after an entry taken back", {}, ToTheVault(), {}};
    // Only the first entry is logged as an attempt. The second is taken back and the third
    // abandoned with q, so the game is still at attempt 2 even though the last entry was right.
    Enter(c.steps, WrongEntry);
    Enter(c.steps, WrongEntry, "N");
    Enter(c.steps, CombinationText, "q");
    c.events = {Start, "ansi: yes", "plays: added to TMBLR.DAT", "attempt 1: wrong", "quit at attempt 2", NormalEnd};
    cases.push_back(c);
  }
  // No "plays" event is expected, so leaving here does not put the caller in the player log.
  cases.push_back({"no ANSI", {}, {Keys("n")}, {Start, "ansi: no, leaves without playing", NormalEnd}});
  // The false makes this a caller on COM1. The script stops at the vault, and the lost carrier
  // still gives exit code 0.
  cases.push_back({"carrier lost at the vault",
                   {"JANE", "PUBLIC", false},
                   ToTheVault(),
                   {"start: JANE PUBLIC, <door>/DOOR.SYS, COM1, 60 min left",
                    "ansi: yes", "plays: added to TMBLR.DAT", "end: carrier lost, exit code 0"}});

  for (const PlayCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one test, so the fixture's work is repeated by hand to give each of them a
    // reset kit and the original user file.
    SetUp();
    // A player log left by the case before would turn JANE PUBLIC away, and its door log would
    // come before the new events. Removing a file that does not exist does no harm.
    for (const char* name : {"door.log", "TMBLR.DAT", "TMBWIN.DAT"}) std::remove(name);
    // Set after SetUp, so that the reset comes first.
    Session.LogFile = "door.log";
    Player player;
    player.steps = c.steps;
    EXPECT_EQ(PlayGame(c.caller, player), c.code);
    EXPECT_EQ(Events(dir), c.events);
  }
}

TEST_F(GameLogTest, ACallerWhoPlayedTodayIsTurnedAway) {
  dir.write("TMBLR.DAT", PlayerLogBytes({"JANE PUBLIC"}));
  Session.LogFile = "door.log";
  Player player;
  player.steps = {Keys("Y")};
  EXPECT_EQ(PlayGame({}, player), 0);
  EXPECT_EQ(Events(dir),
            (std::vector<std::string>{Start, "ansi: yes", "turned away: already played today", NormalEnd}));
}

TEST_F(GameLogTest, ARunTimeErrorEndsThePlayInTheLog) {
  // The bad number is met only once the vault is open, because the settings are read for the
  // prize. The right attempt is therefore logged before the error.
  dir.write("TMBLR.CFG", "USERS.DAT\r\nthirty\r\n100\r\n");
  Session.LogFile = "door.log";
  Player player;
  player.steps = ToTheVault();
  Enter(player.steps, CombinationText);
  EXPECT_EQ(PlayGame({}, player), 106);
  const std::vector<std::string> events = Events(dir);
  // The error line stands in for both the win and the normal end, which leaves five events.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[3], "attempt 1: right");
  // Only the start of the line is compared; what follows the message is left open.
  EXPECT_EQ(events[4].rfind("end: Runtime error 106: Invalid numeric format", 0), 0u) << events[4];
}

TEST_F(GameLogTest, ALogThatCannotBeWrittenDoesNotStopOrSlowAGame) {
  // The same win without a log, then with one in a directory that is not there.
  uint64_t took[2] = {};
  for (const char* logFile : {"", "no/such/directory/door.log"}) {
    SetUp();
    std::remove("TMBLR.DAT");
    std::remove("TMBWIN.DAT");
    Session.LogFile = logFile;
    Player player;
    player.steps = ToTheVault();
    Enter(player.steps, CombinationText);
    for (const char* k : {" ", "1", " "}) player.steps.push_back(Keys(k));
    // The time is read from the fake clock, so the two runs can be compared for exact equality,
    // whatever the speed of the machine.
    const uint64_t before = Fake.nowMs;
    EXPECT_EQ(PlayGame({}, player), 0);
    took[*logFile ? 1 : 0] = Fake.nowMs - before;
    EXPECT_EQ(dir.read("TMBWIN.DAT"), WinnerBytes("JANE PUBLIC", 1));
    // Prize 1 takes the points from 50 to 150 and the time bank from 60 to 90, while today's
    // online time stays at 40.
    EXPECT_EQ(dir.read("USERS.DAT"), UsersFile({{"ALDER FINCH", 5, 10, 20}, {"JANE PUBLIC", 40, 150, 90}}));
  }
  EXPECT_EQ(took[1], took[0]);
  // The note reached the sysop's screen once; the caller never saw it.
  const std::string note = "Door log not written (Path not found): no/such/directory/door.log";
  EXPECT_NE(Fake.localOutput.find(note), std::string::npos);
  // First and last position agree only if the note appears once. They would also agree if it were
  // absent, which the line above rules out.
  EXPECT_EQ(Fake.localOutput.find(note), Fake.localOutput.rfind(note));
}

class GameSideModesLogTest : public GameLogTest {
 protected:
  void SetUp() override {
    // The base SetUp goes first because it resets the kit, and the settings below have to outlast
    // that.
    GameLogTest::SetUp();
    ConsoleTeletype = nullptr;
    // The side modes read the control file's LOGFILE line and nothing else of it.
    dir.write("TMBLR.CTL", "BBSTYPE NOSUCH\r\nLOGFILE door.log\r\nINACTIVITY -1\r\n");
  }
};

TEST_F(GameSideModesLogTest, MaintenanceLogsWhatItDeleted) {
  // Each case names the files present and the events they lead to, in the order of deletion. With
  // nothing to delete there is still one event.
  const std::pair<std::vector<const char*>, std::vector<std::string>> cases[] = {
      {{"TMBLR.DAT", "TMBWIN.DAT"}, {"maintenance: deleted TMBLR.DAT", "maintenance: deleted TMBWIN.DAT"}},
      {{"TMBWIN.DAT"}, {"maintenance: deleted TMBWIN.DAT"}},
      {{}, {"maintenance: no data files to delete"}},
  };
  for (const auto& [files, events] : cases) {
    HingewayResetForTest();
    // The log outlives a run, so the events of the case before would otherwise be counted again.
    std::remove("door.log");
    for (const char* name : files) dir.write(name, "x");
    EXPECT_EQ(ProgramRun(RunMaintenance), 0);
    std::vector<std::string> expected = events;
    expected.push_back(NormalEnd);
    EXPECT_EQ(Events(dir), expected);
    // Events drops the word after the time, so the raw text is searched to see that side modes are
    // logged as local.
    EXPECT_EQ(dir.read("door.log").find(" node "), std::string::npos);
    EXPECT_NE(dir.read("door.log").find(" local maintenance: "), std::string::npos);
  }
}

TEST_F(GameSideModesLogTest, WithoutAControlFileMaintenanceKeepsNoLog) {
  std::remove("TMBLR.CTL");
  // Maintenance must still delete the file; only the logging depends on the control file.
  dir.write("TMBLR.DAT", "x");
  EXPECT_EQ(ProgramRun(RunMaintenance), 0);
  EXPECT_FALSE(dir.exists("TMBLR.DAT"));
  EXPECT_FALSE(dir.exists("door.log"));
}

TEST_F(GameSideModesLogTest, PrizeSetupLogsTheNewSettings) {
  // Three answers, each closed by Enter: the directory, the minutes and the points. The logged
  // path is the directory with USERS.DAT added.
  FakeLocalKeys("/srv/rg/\r45\r7\r");
  EXPECT_EQ(ProgramRun(RunPrizeSetup), 0);
  EXPECT_EQ(Events(dir), (std::vector<std::string>{
                             "prize setup: TMBLR.CFG written: users file /srv/rg/USERS.DAT, 45 minutes, 7 file points",
                             NormalEnd}));

  HingewayResetForTest();
  std::remove("door.log");
  // Ctrl-C arrives after the 4 of the minutes, so no settings are logged and the run ends with the
  // broken-off code instead.
  FakeLocalKeys("/srv/rg/\r4\x03");
  EXPECT_EQ(ProgramRun(RunPrizeSetup), ExitBrokenOff);
  EXPECT_EQ(Events(dir), std::vector<std::string>{"end: broken off, exit code 1"});
}

}  // namespace
