// The sysop's day: the idle warning over a real play, a new game day without
// cron (NEWDAY AUTO) and the winners bulletin (BULLETIN), each off unless
// TMBLR.CTL sets it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <filesystem>
#include <utility>

#include "doorkit/control_file.h"
#include "game/game_day.h"
#include "tests/game/game_test_support.h"
#include "tests/support/as_nobody.h"
#include "tests/support/caller_terminal.h"
#include "tests/support/lock_holder.h"

using namespace gametest;

namespace {

constexpr uint64_t DayMs = 24ull * 3600 * 1000;

// A key typed when the game next waits, afterMs into the wait; a step that
// returns nothing only looks.
struct Pace {
  uint64_t afterMs;
  Step step;
};

void InstallPacedPlayer(std::deque<Pace>& steps, bool remote) {
  Fake.onIdle = [&steps, remote] {
    if (!Fake.schedule.empty() || !Fake.callerQueue.empty()) return;
    while (!steps.empty()) {
      const Pace pace = steps.front();
      steps.pop_front();
      const std::string keys = pace.step();
      if (keys.empty()) continue;  // it only looked: the next step types
      if (remote)
        FakeCallerBytes(keys, pace.afterMs);
      else
        FakeLocalKeys(keys, pace.afterMs);
      return;
    }
  };
}

Pace At(uint64_t afterMs, std::string keys) { return {afterMs, Keys(std::move(keys))}; }
Pace Now(std::string keys) { return At(0, std::move(keys)); }
Pace Type(Step step) { return {0, std::move(step)}; }

// A play from the opening, as PlayMode runs it after DoorStart.
int Play(const Caller& caller, std::deque<Pace> steps, const std::function<void()>& door = {}) {
  InstallPacedPlayer(steps, !caller.local);
  return RunOpening(caller, door);
}

// The sysop's screen above the status line, cell for cell, with cursor and colour.
std::string LocalScreen() {
  std::string s;
  for (int y = 1; y <= 24; ++y)
    for (int x = 1; x <= 80; ++x) {
      s += char(ConsoleCharAt(x, y));
      s += char(ConsoleAttrAt(x, y));
    }
  return s + std::to_string(ConsoleWhereX()) + "," + std::to_string(ConsoleWhereY()) + "/" +
         std::to_string(Console.textAttr);
}

// The characters of LocalScreen's cells, without their colours.
std::string CellText(const std::string& local) {
  std::string text;
  for (size_t i = 0; i + 1 < 24 * 160 + 1 && i < local.size(); i += 2) text += local[i];
  return text;
}

struct Moment {
  CallerView caller;
  std::string local;
};

Moment Now() { return {CallerTerminalView(Fake.sentToCaller), LocalScreen()}; }

size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// A file's last change set to a day relative to the fake clock's date.
void ChangedDaysAgo(const std::string& name, int days) {
  std::tm t{};
  t.tm_year = Fake.year - 1900;
  t.tm_mon = Fake.month - 1;
  t.tm_mday = Fake.day - days;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  const time_t when = std::mktime(&t);
  utimbuf times{when, when};
  ASSERT_EQ(utime(name.c_str(), &times), 0);
}

class GameDayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HingewayResetForTest();
    dir.write("TMBLR.CFG", "USERS.DAT\r\n30\r\n100\r\n");
    dir.write("USERS.DAT", UsersFile({{"JANE PUBLIC", 1, 2, 3}, {"BOB SMITH", 4, 5, 6}}));
    for (const char* name : {"tmb.ans", "top.ans", "PLAYER.DOC", "VAULT.ANS", "WRONG.ANS", "crack.ans", "win.ans"})
      dir.write(name, std::string("<") + name + ">\r\n");
  }
  // The next run of the door, on the same fake clock.
  void NextRun() {
    const uint64_t now = Fake.nowMs;
    HingewayResetForTest();
    Fake.nowMs = now;
  }
  TempDir dir;
};

// ---- The idle warning over a play ------------------------------------------

class IdleWarningPlayTest : public GameDayTest {
 protected:
  // One play with these steps; with idle set, INACTIVITY 120 (the warning
  // comes after 60 s without a key).
  Moment PlayAndLook(bool idle, std::deque<Pace> steps, Moment* sawWarning = nullptr) {
    HingewayResetForTest();
    for (const char* name : {"TMBLR.DAT", "TMBWIN.DAT"}) std::remove(name);
    dir.write("USERS.DAT", UsersFile({{"JANE PUBLIC", 1, 2, 3}}));
    Moment looked;
    for (Pace& p : steps)
      if (!p.step) p.step = [&looked] {
          looked = Now();
          return std::string();
        };
    const int code = Play({"JANE", "PUBLIC", false}, steps, [idle, sawWarning] {
      if (idle) Session.InactivitySeconds = 120;
      // Whatever the pace: the warning as the caller saw it.
      const auto player = Fake.onIdle;
      Fake.onIdle = [player, sawWarning] {
        if (sawWarning && sawWarning->local.empty() && Contains(Fake.sentToCaller, "Still there?"))
          *sawWarning = Now();
        player();
      };
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(Contains(Fake.sentToCaller, "Local Screen Only"));
    return looked;
  }
};

Pace Look() { return {0, nullptr}; }

TEST_F(IdleWarningPlayTest, AtTheVaultAnIgnoredKeyAfterTheWarningLeavesBothScreensAsTheyWere) {
  Moment atTheVault, warned;
  auto steps = [&](uint64_t pause) {
    return std::deque<Pace>{Now("Y"), Now("N"), Type([&] {
                              atTheVault = Now();
                              return std::string();
                            }),
                            At(pause, "x"),  // the vault takes digits only
                            Look(), Type(CombinationText), Now("q")};
  };
  const Moment idle = PlayAndLook(true, steps(90000), &warned);
  const Moment vaultBefore = atTheVault;
  // The warning stood on the caller's bottom row, where the sysop's screen
  // has the correct numbers; his cursor stayed at the prompt.
  ASSERT_FALSE(warned.local.empty());
  EXPECT_EQ(warned.caller.rowText(24).substr(0, 20), "(*** Still there? Pr");
  EXPECT_EQ(warned.caller.cursorY, 20);
  EXPECT_EQ(warned.caller.cursorX, 27);
  EXPECT_EQ(warned.local.substr(23 * 160, 4), "(\x0e*\x0e");
  // After the key: both screens as before the warning, as a play without
  // the setting leaves them.
  EXPECT_EQ(CallerViewDifferences(idle.caller, vaultBefore.caller), "");
  EXPECT_EQ(idle.local, vaultBefore.local);
  const Moment plain = PlayAndLook(false, steps(0));
  EXPECT_EQ(CallerViewDifferences(idle.caller, plain.caller), "");
  EXPECT_EQ(idle.local, plain.local);
  EXPECT_TRUE(Contains(CellText(idle.local), "(Local Screen Only)  Correct Numbers: "));
}

TEST_F(IdleWarningPlayTest, AtThePrizeMenuTheKeyIsTakenAsWithoutTheWarning) {
  Moment warned;
  auto steps = [](uint64_t pause) {
    return std::deque<Pace>{Now("Y"),  Now("N"), Type(CombinationText), Now("Y"), Now(" "),
                            At(pause, "9"),  // echoed, the menu again
                            Look(),    Now("1"), Now(" ")};
  };
  const Moment idle = PlayAndLook(true, steps(90000), &warned);
  ASSERT_FALSE(warned.local.empty());
  EXPECT_EQ(warned.caller.rowText(24).substr(0, 20), "(*** Still there? Pr");
  const Moment plain = PlayAndLook(false, steps(0));
  EXPECT_EQ(CallerViewDifferences(idle.caller, plain.caller), "");
  EXPECT_EQ(idle.local, plain.local);
  EXPECT_TRUE(Contains(CellText(idle.local), "Your choices are 1 or 2 : 9"));
}

// ---- NEWDAY AUTO --------------------------------------------------------------

class NewDayTest : public GameDayTest {
 protected:
  int PlayAs(const std::string& first, std::deque<Pace> steps, bool newDay = true) {
    return Play({first, first == "JANE" ? "PUBLIC" : "SMITH", false}, std::move(steps), [newDay] {
      Game.NewDayAuto = newDay;
      Session.LogFile = "door.log";
    });
  }
  // Plays to the vault and wins at once with the time bank.
  int Win(const std::string& first, bool newDay = true) {
    return PlayAs(first, {Now("Y"), Now("N"), Type(CombinationText), Now("Y"), Now(" "), Now("1"), Now(" ")},
                  newDay);
  }
  // Plays to the vault and hangs up there.
  int Visit(const std::string& first, bool newDay = true) { return PlayAs(first, {Now("Y"), Now("N")}, newDay); }
};

TEST_F(NewDayTest, TwoGameDaysWithoutMaintenance) {
  EXPECT_EQ(Win("JANE"), 0);
  EXPECT_EQ(dir.read(DayMarkerName), "2026-12-16\r\n");
  EXPECT_EQ(dir.read("TMBWIN.DAT"), WinnerBytes("JANE PUBLIC", 1));

  // The next day: nobody ran /M, and yesterday's winner is no longer listed.
  NextRun();
  Fake.nowMs += DayMs;
  EXPECT_EQ(Visit("BOB"), 0);
  EXPECT_TRUE(Contains(Fake.sentToCaller, "*  NO ONE HAS WON TODAY! *"));
  EXPECT_FALSE(Contains(Fake.sentToCaller, "JANE PUBLIC"));
  EXPECT_FALSE(dir.exists("TMBWIN.DAT"));
  EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes({"BOB SMITH"}));
  EXPECT_EQ(dir.read(DayMarkerName), "2026-12-17\r\n");

  // Yesterday's winner plays again today; the day is not started twice.
  NextRun();
  EXPECT_EQ(Visit("JANE"), 0);
  EXPECT_FALSE(Contains(Fake.sentToCaller, "already played"));
  EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes({"BOB SMITH", "JANE PUBLIC"}));
  const std::string log = dir.read("door.log");
  EXPECT_EQ(Count(log, "new day: "), 3u);
  EXPECT_TRUE(Contains(log, " node 1 new day: 2026-12-17, after 2026-12-16\n"));
  EXPECT_TRUE(Contains(log, " node 1 new day: deleted TMBLR.DAT\n"));
  EXPECT_TRUE(Contains(log, " node 1 new day: deleted TMBWIN.DAT\n"));
  // The day starts before anything of it is read, after the session's first line.
  EXPECT_LT(log.find("start: BOB SMITH"), log.find("new day: 2026-12-17"));
  EXPECT_LT(log.find("new day: deleted TMBWIN.DAT"), log.find("plays: added to TMBLR.DAT", log.find("BOB")));
}

TEST_F(NewDayTest, OffUnlessSet) {
  EXPECT_EQ(Win("JANE", false), 0);
  NextRun();
  Fake.nowMs += 3 * DayMs;
  EXPECT_EQ(Visit("JANE", false), 0);
  EXPECT_TRUE(Contains(Fake.sentToCaller, "You've already played today..  Sorry.."));
  EXPECT_FALSE(dir.exists(DayMarkerName));
  EXPECT_EQ(dir.read("TMBWIN.DAT"), WinnerBytes("JANE PUBLIC", 1));
}

TEST_F(NewDayTest, WithoutAMarkedDayTheFilesLastChangeTellsTheirDay) {
  struct Case {
    const char* name;
    int daysAgo;  // of both files
    bool newDay;
  } cases[] = {{"written yesterday", 1, true}, {"written a week ago", 7, true}, {"written today", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HingewayResetForTest();
    std::remove(DayMarkerName);
    dir.write("TMBLR.DAT", PlayerLogBytes({"JANE PUBLIC"}));
    dir.write("TMBWIN.DAT", WinnerBytes("JANE PUBLIC", 3));
    ChangedDaysAgo("TMBLR.DAT", c.daysAgo);
    ChangedDaysAgo("TMBWIN.DAT", c.daysAgo);
    EXPECT_EQ(Visit("JANE"), 0);
    EXPECT_EQ(Contains(Fake.sentToCaller, "already played"), !c.newDay);
    EXPECT_EQ(dir.exists("TMBWIN.DAT"), !c.newDay);
    EXPECT_EQ(dir.read(DayMarkerName), "2026-12-16\r\n");
  }
}

TEST_F(NewDayTest, AnEmptyDirectoryIsTodaysDay) {
  EXPECT_EQ(Visit("JANE"), 0);
  EXPECT_EQ(dir.read(DayMarkerName), "2026-12-16\r\n");
  EXPECT_FALSE(Contains(dir.read("door.log"), "new day: "));
  EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes({"JANE PUBLIC"}));
}

TEST_F(NewDayTest, MaintenanceFromCronKeepsWorkingBesideIt) {
  dir.write("TMBLR.CTL", "NEWDAY AUTO\r\nLOGFILE door.log\r\n");
  EXPECT_EQ(Win("JANE"), 0);
  // /M five minutes before midnight starts a day; the first run after
  // midnight starts the next one.
  NextRun();
  Fake.nowMs = DayMs - 5 * 60000;
  dir.write(DayMarkerName, "2026-12-15\r\n");
  EXPECT_EQ(ProgramRun(RunMaintenance), 0);
  EXPECT_EQ(dir.read(DayMarkerName), "2026-12-16\r\n");
  EXPECT_FALSE(dir.exists("TMBWIN.DAT"));
  NextRun();
  EXPECT_EQ(Visit("JANE"), 0);  // the same day as the maintenance: nothing deleted
  EXPECT_FALSE(Contains(dir.read("door.log"), "new day: "));
  NextRun();
  Fake.nowMs += 10 * 60000;  // past midnight
  EXPECT_EQ(Visit("BOB"), 0);
  EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes({"BOB SMITH"}));
  const std::string log = dir.read("door.log");
  EXPECT_TRUE(Contains(log, " local maintenance: the day is 2026-12-16 in TMBLR.DAY\n"));
  EXPECT_TRUE(Contains(log, " node 1 new day: 2026-12-17, after 2026-12-16\n"));
}

TEST_F(NewDayTest, AMarkerHeldByAnotherProgramPutsTheDayOffNeverTwoAtOnce) {
  dir.write("TMBLR.DAT", PlayerLogBytes({"JANE PUBLIC"}));
  dir.write(DayMarkerName, "2026-12-15\r\n");
  LockHolder other(dir.path + "/" + DayMarkerName, 0, 0);
  EXPECT_EQ(Visit("JANE"), 0);
  EXPECT_TRUE(Contains(Fake.sentToCaller, "already played"));
  EXPECT_EQ(dir.read(DayMarkerName), "2026-12-15\r\n");
  EXPECT_TRUE(Contains(dir.read("door.log"), "new day: TMBLR.DAY is held by another program"));
}

TEST(MarkedDayTest, OnlyALaterDateStartsADay) {
  TimeOfDay today;
  today.year = 2026, today.month = 12, today.day = 16;
  struct Case {
    const char* line;
    MarkedDayIs judged;
  } cases[] = {
      {"", MarkedDayIs::Unmarked},
      {"2026-12-16", MarkedDayIs::Today},
      {"2026-12-15", MarkedDayIs::Earlier},
      {"2025-12-31", MarkedDayIs::Earlier},
      {"2026-12-17", MarkedDayIs::DayAhead},
      {"2026-12-18", MarkedDayIs::FarAhead},
      {"2028-02-29", MarkedDayIs::FarAhead},  // a leap day
      {"9999-99-99", MarkedDayIs::NotADate},
      {"2026-02-29", MarkedDayIs::NotADate},
      {"2026-04-31", MarkedDayIs::NotADate},
      {"2026-13-01", MarkedDayIs::NotADate},
      {"0000-01-01", MarkedDayIs::NotADate},
      {"2026-1-16", MarkedDayIs::NotADate},
      {"2026-12-16 ", MarkedDayIs::NotADate},
      {"yesterday", MarkedDayIs::NotADate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(JudgeMarkedDay(c.line, today), c.judged);
  }
  // Across the end of a month and of a year.
  today.year = 2027, today.month = 1, today.day = 1;
  EXPECT_EQ(JudgeMarkedDay("2026-12-31", today), MarkedDayIs::Earlier);
  EXPECT_EQ(JudgeMarkedDay("2027-01-02", today), MarkedDayIs::DayAhead);
  today.year = 2028, today.month = 2, today.day = 28;
  EXPECT_EQ(JudgeMarkedDay("2028-02-29", today), MarkedDayIs::DayAhead);
  EXPECT_EQ(JudgeMarkedDay("2028-03-01", today), MarkedDayIs::FarAhead);
}

// Two nodes (or a node and cron's /M) whose clocks are a time zone apart,
// taking turns: the later date starts its day once; the earlier one starts
// none, and says why once a day.
TEST_F(NewDayTest, ClocksADayApartStartOneDayAndLogTheOtherOnce) {
  EXPECT_EQ(Win("JANE"), 0);  // 2026-12-16
  const uint64_t behind = Fake.nowMs;
  const uint64_t ahead = behind + DayMs;
  std::vector<std::string> players;
  for (int run = 0; run < 6; ++run) {
    NextRun();
    Fake.nowMs = run % 2 == 0 ? ahead : behind;
    const std::string name = run % 2 == 0 ? "BOB" : "JANE";
    EXPECT_EQ(Visit(name), 0);
    if (run < 2) players.push_back(name == "BOB" ? "BOB SMITH" : "JANE PUBLIC");
  }
  EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes(players));
  EXPECT_EQ(dir.read(DayMarkerName).substr(0, 12), "2026-12-17\r\n");
  const std::string log = dir.read("door.log");
  EXPECT_EQ(Count(log, "new day: 2026-12-17, after 2026-12-16\n"), 1u);
  EXPECT_EQ(Count(log, "new day: deleted "), 2u);  // TMBLR.DAT and TMBWIN.DAT, once
  EXPECT_EQ(Count(log, " node 1 new day: TMBLR.DAY says 2026-12-17, a day after today here (2026-12-16): no new "
                       "day starts; every node and cron must use the same time zone\n"),
            1u);
  // The next day on the clock behind: the day line is today's, nothing happens.
  NextRun();
  Fake.nowMs = ahead;
  EXPECT_EQ(Visit("JANE"), 0);
  EXPECT_EQ(dir.read(DayMarkerName).substr(0, 12), "2026-12-17\r\n");
  EXPECT_EQ(Count(dir.read("door.log"), "new day: "), 4u);
}

// A day line that is no date, or a date more than a day ahead (a clock set
// ahead and back again), starts no day: it is left as it is, said in the
// log once a day, and the plays go on.
TEST_F(NewDayTest, ADayLineAheadOrNotADateIsLeftAloneAndLoggedOnceADay) {
  struct Case {
    const char* line;
    std::string said;
  } cases[] = {
      {"9999-99-99", "TMBLR.DAY says 9999-99-99, not a date: no new day starts; remove TMBLR.DAY to start from today"},
      {"2026-12-16x", "TMBLR.DAY says 2026-12-16x, not a date"},
      {"2030-01-01", "TMBLR.DAY says 2030-01-01, later than today (2026-12-16): no new day starts until then; if "
                     "the clock was wrong, remove TMBLR.DAY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    HingewayResetForTest();
    std::remove("door.log");
    dir.write("TMBLR.DAT", PlayerLogBytes({"JANE PUBLIC"}));
    dir.write("TMBWIN.DAT", WinnerBytes("JANE PUBLIC", 3));
    ChangedDaysAgo("TMBLR.DAT", 2);
    ChangedDaysAgo("TMBWIN.DAT", 2);
    dir.write(DayMarkerName, std::string(c.line) + "\r\n");
    for (const char* name : {"BOB", "JANE", "BOB"}) {
      NextRun();
      EXPECT_EQ(Visit(name), 0);
    }
    EXPECT_EQ(dir.read("TMBWIN.DAT"), WinnerBytes("JANE PUBLIC", 3));
    EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes({"JANE PUBLIC", "BOB SMITH"}));
    const std::string line = std::string(c.line) + "\r\n";
    EXPECT_EQ(dir.read(DayMarkerName).substr(0, line.size()), line);
    std::string log = dir.read("door.log");
    EXPECT_EQ(Count(log, "new day: "), 1u);
    EXPECT_EQ(Count(log, " node 1 new day: " + c.said), 1u);
    // The next day it is said again, once.
    NextRun();
    Fake.nowMs += DayMs;
    EXPECT_EQ(Visit("JANE"), 0);
    NextRun();
    EXPECT_EQ(Visit("BOB"), 0);
    log = dir.read("door.log");
    EXPECT_EQ(Count(log, "new day: "), 2u);
    EXPECT_EQ(Count(log.substr(log.find("\n2026-12-17 ")), "new day: TMBLR.DAY says "), 1u);
    EXPECT_EQ(dir.read("TMBWIN.DAT"), WinnerBytes("JANE PUBLIC", 3));
    Fake.nowMs -= DayMs;
  }
}

TEST_F(NewDayTest, APlayBegunYesterdayCountsInTheNewDaysLog) {
  // The caller answers the ANSI question after another node (here: /M)
  // started a new day: his play goes into the new TMBLR.DAT.
  dir.write("TMBLR.DAT", PlayerLogBytes({"BOB SMITH"}));
  EXPECT_EQ(PlayAs("JANE",
                   {Type([] {
                      EXPECT_EQ(std::remove("TMBLR.DAT"), 0);
                      return std::string("Y");
                    }),
                    Now("N")},
                   false),
            0);
  EXPECT_EQ(dir.read("TMBLR.DAT"), PlayerLogBytes({"JANE PUBLIC"}));
}

// ---- The game's lines in TMBLR.CTL -------------------------------------------

TEST(GameControlLinesTest, NewDayAndBulletinAreReadOrStopTheDoor) {
  const std::string path79(79, 'b');
  struct Case {
    std::string lines;
    bool newDay;
    std::string bulletin;
    bool refused;
  } cases[] = {
      {"", false, "", false},
      {"NEWDAY AUTO\r\n", true, "", false},
      {"newday auto\r\n", true, "", false},
      {"NEWDAY AUTO\r\nNEWDAY OFF\r\n", false, "", false},
      {"NEWDAY\r\n", false, "", true},
      {"NEWDAY YES\r\n", false, "", true},
      {"BULLETIN /srv/bbs/bulletins/Tumble\r\n", false, "/srv/bbs/bulletins/Tumble", false},
      {"BULLETIN   ../text/TMBWIN  \r\n", false, "../text/TMBWIN", false},
      {"BULLETIN " + path79 + "\r\n", false, path79, false},
      {"BULLETIN " + path79 + "b\r\n", false, "", true},  // perhaps cut short: another file
      {"BULLETIN\r\n", false, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    TempDir dir;
    HingewayResetForTest();
    Session.UnknownKeywordHook = ReadGameControlLine;
    dir.write("TMBLR.CTL", c.lines);
    EXPECT_EQ(ProgramRun([] { LoadControlFile("TMBLR.CTL"); }), 0);
    EXPECT_EQ(Contains(Fake.localOutput, "ERROR: Invalid parameter"), c.refused);
    if (c.refused) continue;
    EXPECT_EQ(Game.NewDayAuto, c.newDay);
    EXPECT_EQ(Game.BulletinPath, c.bulletin);
  }
}

TEST(GameControlLinesTest, TheSideModesPassABadLineBy) {
  TempDir dir;
  HingewayResetForTest();
  dir.write("TMBLR.CTL", "BULLETIN\r\nNEWDAY SOMETIMES\r\nBULLETIN news/TMB\r\nNEWDAY AUTO\r\nBULLETIN\r\n");
  ReadGameSettingsQuietly();
  EXPECT_TRUE(Game.NewDayAuto);
  EXPECT_EQ(Game.BulletinPath, "news/TMB");
  EXPECT_EQ(Fake.localOutput, "");
}

// ---- BULLETIN -----------------------------------------------------------------

TimeOfDay At1403() {
  TimeOfDay t;
  t.year = 2026, t.month = 12, t.day = 16, t.hour = 14, t.minute = 3;
  return t;
}

TEST(BulletinTextTest, TodaysWinnersAndPlaysInColourAndPlain) {
  const BulletinWinner winners[] = {{"JANE PUBLIC", 1}, {"BOB SMITH", 4}};
  const std::string rule(33, '\xCD');
  const std::string head = "   Name" + std::string(39, ' ') + "Attempt\r\n";
  EXPECT_EQ(BulletinText(winners, 2, 2, 7, At1403(), false),
            "Tumblerock - today's safecrackers\r\n" + rule + "\r\n\r\n" + head +
                "   JANE PUBLIC" + std::string(32, ' ') + "   1\r\n" +
                "   BOB SMITH" + std::string(34, ' ') + "   4\r\n" +
                "\r\nPlays today: 7\r\nUpdated 2026-12-16 14:03\r\n");
  EXPECT_EQ(BulletinText(winners, 2, 2, 7, At1403(), true),
            "\x1b[0m\x1b[1;36mTumblerock - today's safecrackers\r\n\x1b[0;36m" + rule + "\r\n\r\n\x1b[0;37m" + head +
                "\x1b[1;32m   JANE PUBLIC" + std::string(32, ' ') + "\x1b[1;37m   1\r\n" +
                "\x1b[1;32m   BOB SMITH" + std::string(34, ' ') + "\x1b[1;37m   4\r\n" +
                "\r\n\x1b[1;33mPlays today: 7\r\n\x1b[0;37mUpdated 2026-12-16 14:03\r\n\x1b[0m");
  EXPECT_EQ(BulletinText(nullptr, 0, 0, 0, At1403(), false),
            "Tumblerock - today's safecrackers\r\n" + rule +
                "\r\n\r\n   No one has won today.\r\n\r\nPlays today: 0\r\nUpdated 2026-12-16 14:03\r\n");
  // No line is wider than 79 columns, so no board's display wraps one.
  const std::string longest = BulletinText(winners, 2, 2, 7, At1403(), false);
  for (size_t at = 0, end; (end = longest.find("\r\n", at)) != std::string::npos; at = end + 2)
    EXPECT_LE(end - at, 79u);
}

class BulletinTest : public NewDayTest {
 protected:
  void SetUp() override {
    NewDayTest::SetUp();
    std::filesystem::create_directory(dir.path + "/bulletins");
  }
  std::string Plain() { return dir.read("bulletins/TMBWIN.ASC"); }
  static void Set() {
    Game.BulletinPath = "bulletins/TMBWIN";
    Session.LogFile = "door.log";
  }
};

TEST_F(BulletinTest, WrittenAfterEachPlayAndWinAndAfterMaintenance) {
  EXPECT_EQ(PlayAs("JANE", {Now("Y"), Now("N"), Type(CombinationText), Now("Y"), Now(" "), Now("1"), Now(" ")},
                   false),
            0);
  EXPECT_FALSE(dir.exists("bulletins/TMBWIN.ASC"));  // off unless set
  for (const char* name : {"TMBLR.DAT", "TMBWIN.DAT"}) std::remove(name);

  NextRun();
  std::string afterThePlay;
  EXPECT_EQ(Play({"JANE", "PUBLIC", true},
                 {Now("Y"), Now("N"), Type([&] {
                    afterThePlay = Plain();
                    return CombinationText();
                  }),
                  Now("Y"), Now(" "), Now("1"), Now(" ")},
                 Set),
            0);
  EXPECT_TRUE(Contains(afterThePlay, "   No one has won today.\r\n\r\nPlays today: 1\r\n"));
  const std::string afterTheWin = Plain();
  EXPECT_TRUE(Contains(afterTheWin, "   JANE PUBLIC" + std::string(32, ' ') + "   1\r\n\r\nPlays today: 1\r\n"));
  EXPECT_TRUE(Contains(dir.read("bulletins/TMBWIN.ANS"), "\x1b[1;32m   JANE PUBLIC"));

  NextRun();
  dir.write("TMBLR.CTL", "BULLETIN bulletins/TMBWIN\r\n");
  EXPECT_EQ(ProgramRun(RunMaintenance), 0);
  EXPECT_TRUE(Contains(Plain(), "   No one has won today.\r\n\r\nPlays today: 0\r\n"));
  EXPECT_TRUE(Contains(Fake.localOutput, " Writing the bulletin...\r\n\xFE Done!\r\n"));
  // Each file was put in place whole: nothing else is left beside them.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path + "/bulletins"))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"TMBWIN.ANS", "TMBWIN.ASC"}));
}

TEST_F(BulletinTest, AfterANewDayNoOneHasWon) {
  dir.write("TMBWIN.DAT", WinnerBytes("JANE PUBLIC", 2));
  dir.write("TMBLR.DAT", PlayerLogBytes({"JANE PUBLIC"}));
  dir.write(DayMarkerName, "2026-12-15\r\n");
  std::string atTheQuestion;
  EXPECT_EQ(Play({"BOB", "SMITH", true},
                 {Type([&] {
                    atTheQuestion = Plain();
                    return std::string("N");
                  })},
                 [] {
                   Set();
                   Game.NewDayAuto = true;
                 }),
            0);
  EXPECT_TRUE(Contains(atTheQuestion, "   No one has won today.\r\n\r\nPlays today: 0\r\n"));
}

TEST_F(BulletinTest, ReplacedWholeEachTime) {
  HingewayResetForTest();
  Set();
  dir.write("TMBWIN.DAT", WinnerBytes("JANE PUBLIC", 2));
  EXPECT_EQ(WriteBulletin(), "");
  struct stat first {};
  ASSERT_EQ(stat((dir.path + "/bulletins/TMBWIN.ASC").c_str(), &first), 0);
  dir.write("TMBWIN.DAT", WinnerBytes("JANE PUBLIC", 2) + WinnerBytes("BOB SMITH", 5));
  EXPECT_EQ(WriteBulletin(), "");
  struct stat second {};
  ASSERT_EQ(stat((dir.path + "/bulletins/TMBWIN.ASC").c_str(), &second), 0);
  EXPECT_NE(first.st_ino, second.st_ino);  // a new file renamed over the old, never the old rewritten
  EXPECT_TRUE(Contains(Plain(), "   BOB SMITH" + std::string(34, ' ') + "   5\r\n"));
}

TEST_F(BulletinTest, NamesCannotSteerTheBoardsTerminalAndLongListsAreCut) {
  HingewayResetForTest();
  Set();
  std::string winners = WinnerBytes("EVIL\x1b[2JNAME\x07", 1);
  for (int i = 0; i < 250; ++i) winners += WinnerBytes("CALLER " + std::to_string(i), 2);
  dir.write("TMBWIN.DAT", winners + "torn");
  EXPECT_EQ(WriteBulletin(), "");
  const std::string ans = dir.read("bulletins/TMBWIN.ANS");
  EXPECT_TRUE(Contains(ans, "EVIL?[2JNAME?"));
  EXPECT_FALSE(Contains(ans, "\x1b[2J"));
  EXPECT_TRUE(Contains(Plain(), "   CALLER 198 "));
  EXPECT_FALSE(Contains(Plain(), "   CALLER 199 "));
  EXPECT_TRUE(Contains(Plain(), "   ... and 51 more\r\n"));
}

TEST_F(BulletinTest, ABulletinThatCannotBeWrittenNeverStopsTheGame) {
  EXPECT_EQ(Play({"JANE", "PUBLIC", false},
                 {Now("Y"), Now("N"), Type(CombinationText), Now("Y"), Now(" "), Now("1"), Now(" ")},
                 [] {
                   Set();
                   Game.BulletinPath = "no/such/dir/TMBWIN";
                 }),
            0);
  EXPECT_EQ(dir.read("TMBWIN.DAT"), WinnerBytes("JANE PUBLIC", 1));
  EXPECT_TRUE(Contains(dir.read("door.log"), "bulletin not written (Path not found): no/such/dir/TMBWIN.ANS\n"));
  EXPECT_TRUE(Contains(dir.read("door.log"), "end: normal, exit code 0"));
  EXPECT_FALSE(Contains(Fake.sentToCaller, "bulletin"));
}

// A door user's link where root's play writes the bulletin: refused, the
// reason logged after the refusal, the game goes on, the target untouched.
TEST_F(BulletinTest, AnotherUsersLinkAsTheBulletinIsRefusedAndTheReasonLogged) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  TempDir outside;
  std::filesystem::current_path(dir.path);
  outside.write("root-only", "SECRET\n");
  ASSERT_EQ(symlink((outside.path + "/root-only").c_str(), "bulletins/TMBWIN.ANS"), 0);
  ASSERT_EQ(lchown("bulletins/TMBWIN.ANS", NobodyId, NobodyId), 0);
  EXPECT_EQ(Play({"JANE", "PUBLIC", false},
                 {Now("Y"), Now("N"), Type(CombinationText), Now("Y"), Now(" "), Now("1"), Now(" ")}, Set),
            0);
  EXPECT_EQ(dir.read("TMBWIN.DAT"), WinnerBytes("JANE PUBLIC", 1));
  const std::string log = dir.read("door.log");
  const size_t refused = log.find(" bulletin not written (File access denied): bulletins/TMBWIN.ANS\n");
  ASSERT_NE(refused, std::string::npos) << log;
  // The next line of the log is the reason.
  const size_t next = log.find('\n', refused) + 1;
  EXPECT_TRUE(Contains(log.substr(next, log.find('\n', next) - next),
                       " Refused: TMBWIN.ANS is a symbolic link owned by nobody; only your own links and root's are "
                       "followed"))
      << log;
  EXPECT_TRUE(Contains(log, "end: normal, exit code 0"));
  EXPECT_EQ(outside.read("root-only"), "SECRET\n");
}

}  // namespace
