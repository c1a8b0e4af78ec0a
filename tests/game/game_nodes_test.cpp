// Several nodes playing in one directory at the same moment: separate
// processes hammer the player log, the winners list and one user record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "game/game_day.h"
#include "tests/game/game_test_support.h"

using namespace gametest;

namespace {

// Nodes are real processes: a pause while one waits for another's lock must
// really pass, or the waiting node would give up the lock at once. Pauses as
// short as a lock's retry pass in real time; the door's long ones stay on the
// fake clock.
void UseRealPauses() {
  Platform.delay = [](uint32_t ms) {
    if (ms <= LockRetryMs) usleep(useconds_t(ms) * 1000);
    Fake.nowMs += ms;
  };
}

// Starts `count` processes that begin `body` together; their exit codes.
std::vector<int> RunTogether(int count, const std::function<int(int)>& body) {
  int gate[2];
  if (pipe(gate) != 0) return {};
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      char c;
      while (read(gate[0], &c, 1) > 0) {
      }  // the gate opens when the parent closes its end
      UseRealPauses();
      int result = 0;
      const int code = ProgramRun([&] { result = body(i); });
      _exit(code != 0 ? 200 : result);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  std::vector<int> codes;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return codes;
}

std::vector<std::string> LoggedNames(const std::string& bytes) {
  std::vector<std::string> names;
  for (size_t at = 0; at + PlayerLogRecordSize <= bytes.size(); at += PlayerLogRecordSize)
    names.push_back(DecodePlayerLogRecord(reinterpret_cast<const uint8_t*>(bytes.data() + at)).Name);
  return names;
}

}  // namespace

class GameNodesTest : public ::testing::Test {
 protected:
  void SetUp() override { HingewayResetForTest(); }
  TempDir dir;
};

TEST_F(GameNodesTest, NodesCheckingAndLoggingAtOnceLoseNoRecordAndPassNobodyTwice) {
  constexpr int Nodes = 6, Shared = 20, Own = 20, Rounds = 3;
  // Every node tries every shared caller several times, in its own order,
  // and logs callers of its own in between; the file starts missing.
  const std::vector<int> appended = RunTogether(Nodes, [&](int node) {
    int added = 0;
    for (int round = 0; round < Rounds; ++round) {
      for (int k = 0; k < Shared + Own; ++k) {
        const int n = (k + node * 7) % (Shared + Own);
        const std::string name = n < Shared ? "CALLER " + std::to_string(n)
                                            : "NODE " + std::to_string(node) + " CALLER " + std::to_string(n);
        DosFile log;
        OpenPlayerLog(log);
        if (!PlayerLogCheckAndAppend(log, name)) ++added;
        FileClose(log);
      }
    }
    return added;
  });
  ASSERT_EQ(appended.size(), size_t(Nodes));
  int total = 0;
  for (int added : appended) {
    EXPECT_LT(added, 200);  // no node stopped with an error
    total += added;
  }
  const std::string bytes = dir.read("TMBLR.DAT");
  EXPECT_EQ(bytes.size() % PlayerLogRecordSize, 0u);
  std::vector<std::string> names = LoggedNames(bytes);
  EXPECT_EQ(total, Shared + Nodes * Own);  // each shared caller once, and every node's own
  EXPECT_EQ(names.size(), size_t(Shared + Nodes * Own));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "someone passed twice";
}

TEST_F(GameNodesTest, SimultaneousWinsAreAllListed) {
  constexpr int Nodes = 6, Wins = 100;
  const std::vector<int> codes = RunTogether(Nodes, [&](int node) {
    for (int k = 0; k < Wins; ++k) AppendWinner({"NODE " + std::to_string(node), int16_t(k % 5 + 1)});
    return 0;
  });
  for (int code : codes) EXPECT_EQ(code, 0);
  const std::string bytes = dir.read("TMBWIN.DAT");
  ASSERT_EQ(bytes.size(), size_t(Nodes * Wins) * WinnerRecordSize);
  std::map<std::string, std::vector<int>> attempts;
  for (const WinnerRecord& w : ReadWinners()) attempts[w.Name].push_back(w.Attempt);
  ASSERT_EQ(attempts.size(), size_t(Nodes));
  for (const auto& [name, list] : attempts) {
    ASSERT_EQ(list.size(), size_t(Wins)) << name;
    for (int k = 0; k < Wins; ++k) EXPECT_EQ(list[size_t(k)], k % 5 + 1) << name;
  }
}

TEST_F(GameNodesTest, PrizesForOneUserAtOnceAreAllAdded) {
  constexpr int Nodes = 5, WinsEach = 8;
  const std::vector<UserFields> users = {{"BOB SMITH", 1, 2, 3}, {"JANE PUBLIC", 0, 0, 0}, {"ZED", 4, 5, 6}};
  dir.write("USERS.DAT", UsersFile(users));
  dir.write("TMBLR.CFG", "USERS.DAT\r\n30\r\n100\r\n");
  const std::vector<int> codes = RunTogether(Nodes, [&](int) {
    for (int k = 0; k < WinsEach; ++k) {
      HingewayResetForTest();
      UseRealPauses();
      Player player;
      player.steps = {Keys(" "), Keys("1"), Keys(" ")};
      player.install();
      const int code = ProgramRun([] {
        IoCheck(TextOpen(Game.PrizeConfig, "TMBLR.CFG"), "TMBLR.CFG");
        OpenDoor({"JANE", "PUBLIC", true});
        Game.PlayerName = "JANE PUBLIC";
        Game.Attempt = 2;
        AwardPrize();
      });
      if (code != 0 || !player.steps.empty()) return 1;
    }
    return 0;
  });
  for (int code : codes) EXPECT_EQ(code, 0);
  const std::string after = dir.read("USERS.DAT");
  std::vector<UserFields> expected = users;
  expected[1].timeBank = uint16_t(30 * Nodes * WinsEach);
  expected[1].filePoints = int16_t(100 * Nodes * WinsEach);
  EXPECT_EQ(after, UsersFile(expected));
  EXPECT_EQ(dir.read("TMBWIN.DAT").size(), size_t(Nodes * WinsEach) * WinnerRecordSize);
}

TEST_F(GameNodesTest, NodesStartingTogetherOnANewDayStartItOnce) {
  constexpr int Nodes = 4, Rounds = 5;
  for (int round = 0; round < Rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Yesterday's files, as no /M left them.
    dir.write("TMBLR.DAT", PlayerLogBytes({"OLD ONE", "OLD TWO"}));
    dir.write("TMBWIN.DAT", WinnerBytes("OLD ONE", 3));
    dir.write("TMBLR.DAY", "2026-12-15\r\n");
    std::remove("door.log");
    const std::vector<int> started = RunTogether(Nodes, [](int node) {
      Game.NewDayAuto = true;
      Session.LogFile = "door.log";
      Session.NodeNumber = uint8_t(node + 1);
      // As a play does: TMBLR.DAT open from the start, the day checked, the
      // caller added to the day's players.
      OpenPlayerLog(Game.PlayerLog);
      const bool mine = StartNewDayIfDue();
      if (!FileStillNamed(Game.PlayerLog, "TMBLR.DAT")) {
        FileClose(Game.PlayerLog);
        OpenPlayerLog(Game.PlayerLog);
      }
      PlayerLogCheckAndAppend(Game.PlayerLog, "CALLER " + std::to_string(node));
      return mine ? 1 : 0;
    });
    ASSERT_EQ(started.size(), size_t(Nodes));
    EXPECT_EQ(std::count(started.begin(), started.end(), 1), 1);
    EXPECT_EQ(std::count(started.begin(), started.end(), 0), Nodes - 1);
    // Every node's caller is in today's log, nothing of yesterday is.
    std::vector<std::string> names = LoggedNames(dir.read("TMBLR.DAT"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"CALLER 0", "CALLER 1", "CALLER 2", "CALLER 3"}));
    EXPECT_FALSE(dir.exists("TMBWIN.DAT"));
    EXPECT_EQ(dir.read("TMBLR.DAY"), "2026-12-16\r\n");
    const std::string log = dir.read("door.log");
    size_t days = 0;
    for (size_t at = log.find("new day: 2026-12-16"); at != std::string::npos; at = log.find("new day: 2026-12-16", at + 1))
      ++days;
    EXPECT_EQ(days, 1u);
  }
}

TEST_F(GameNodesTest, WinsAtOnceAreAllInTheBulletinAndAReaderNeverMeetsAHalfWrittenOne) {
  constexpr int Nodes = 4, Wins = 15;
  const std::string path = dir.path + "/TMBWIN.ASC";
  // A reader at the board, reading the bulletin over and over meanwhile.
  const pid_t reader = fork();
  if (reader == 0) {
    for (int i = 0; i < 200000; ++i) {
      std::ifstream f(path, std::ios::binary);
      if (!f) continue;
      const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      const bool whole = text.starts_with("Tumblerock - today's safecrackers\r\n") &&
                         text.find("\r\nUpdated 2026-12-16 ") != std::string::npos && text.ends_with("\r\n");
      if (!whole) _exit(1);
      if (std::ifstream(dir.path + "/done")) _exit(0);
    }
    _exit(0);
  }
  const std::vector<int> codes = RunTogether(Nodes, [](int node) {
    Game.BulletinPath = "TMBWIN";
    for (int k = 0; k < Wins; ++k) {
      AppendWinner({"NODE " + std::to_string(node) + " WIN " + std::to_string(k), int16_t(k % 5 + 1)});
      if (!WriteBulletin().empty()) return 1;
    }
    return 0;
  });
  dir.write("done", "");
  int status = 0;
  waitpid(reader, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader met a bulletin not whole";
  for (int code : codes) EXPECT_EQ(code, 0);
  // The last bulletin written lists every win of every node.
  const std::string bulletin = dir.read("TMBWIN.ASC");
  for (int node = 0; node < Nodes; ++node)
    for (int k = 0; k < Wins; ++k)
      EXPECT_NE(bulletin.find("NODE " + std::to_string(node) + " WIN " + std::to_string(k) + " "), std::string::npos)
          << node << " " << k;
  EXPECT_NE(bulletin.find("\r\nPlays today: 0\r\n"), std::string::npos);
  // Nothing left behind but the two files and the nodes' lock.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"TMBLR.DAY", "TMBWIN.ANS", "TMBWIN.ASC", "TMBWIN.DAT", "done"}));
}
