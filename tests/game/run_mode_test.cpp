/*
 * Runs TumblerockMain under ProgramRun on the fake platform, with a temporary directory for its
 * files, and tells the run mode from the exit code and from what becomes of TMBLR.DAT. The fixture
 * resets the global state before each test, and a test that runs the program repeatedly has to
 * reset it again itself.
 */
#include <gtest/gtest.h>

#include "game/game.h"
#include "platform/process/process.h"
#include "tests/support/fake_platform.h"

class RunModeTest : public ::testing::Test {
 protected:
  void SetUp() override { HingewayResetForTest(); }
  TempDir dir;
};

TEST_F(RunModeTest, FirstParameterChoosesTheRunMode) {
  struct Case {
    std::vector<std::string> args;
    bool maintenance;
  } cases[] = {
      {{"/M"}, true}, {{"/m"}, true}, {{"/M", "/N2"}, true}, {{"/Mx"}, false},
      {{"M"}, false}, {{}, false},    {{"/N2", "/M"}, false},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole table, so each row resets for itself and writes TMBLR.DAT
    // anew, since a maintenance row deletes it.
    HingewayResetForTest();
    dir.write("TMBLR.DAT", std::string(41, '\0'));
    ProgramSetArgs(c.args);
    // Without TMBLR.CFG play stops with error 2; maintenance deletes TMBLR.DAT.
    const int code = ProgramRun(TumblerockMain);
    EXPECT_EQ(code, c.maintenance ? 0 : 2) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(dir.exists("TMBLR.DAT"), !c.maintenance) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST_F(RunModeTest, PlayWithoutPrizeSettingsStopsBeforeTheSessionStarts) {
  const int code = ProgramRun(TumblerockMain);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(Fake.sentToCaller, "");
  // A door started outside its directory leaves nothing there, and says where it looked.
  EXPECT_FALSE(dir.exists("TMBLR.DAT"));
  EXPECT_NE(ScreenText().find("Runtime error 2: File not found (" + dir.path + "/TMBLR.CFG)"), std::string::npos)
      << ScreenText();
}

TEST_F(RunModeTest, EveryModeStartsWithTheAnsiDriversAnnouncement) {
  GameStartUp();
  EXPECT_EQ(ScreenRow(1), " ANSI-BBS driver routines installed.");
}
