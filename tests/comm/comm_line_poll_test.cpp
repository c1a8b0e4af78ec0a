// The line's status is asked for every byte, so it reads the connection only
// now and then; input must still be seen at once after a wait of the door,
// and soon by a loop that never waits.
#include <gtest/gtest.h>

#include "tests/comm/comm_test_line.h"

namespace {

class CommLinePollTest : public ::testing::Test {
 protected:
  void SetUp() override { CommTestReset(); }
};

TEST_F(CommLinePollTest, TheFirstStatusAfterAWaitReadsTheLine) {
  PeerPair line(1);
  ASSERT_TRUE(LineOpen(1));
  for (int round = 0; round < 3; ++round) {
    // The line was just read: a status right now is answered from what we have.
    EXPECT_FALSE(LineGetStatus(1, true).inputWaiting) << round;
    WritePeer(line.peer, "k");
    PlatformFlush();  // what every wait of the door does first
    const LineStatus status = LineGetStatus(1, true);
    EXPECT_TRUE(status.inputWaiting) << round;
    EXPECT_TRUE(status.carrier) << round;
    EXPECT_EQ(LineReadByte(1), 'k') << round;
  }
}

TEST_F(CommLinePollTest, ALoopThatNeverWaitsSeesInputAndHangUpSoon) {
  PeerPair line(1);
  ASSERT_TRUE(LineOpen(1));
  LineGetStatus(1, true);
  WritePeer(line.peer, "k");
  EXPECT_TRUE(Eventually([] { return LineGetStatus(1, true).inputWaiting; }));
  line.hangUp();
  EXPECT_TRUE(Eventually([] { return !LineGetStatus(1, true).carrier; }));
  EXPECT_EQ(LineReadByte(1), 'k');  // what came before the hang-up is still there
}

TEST_F(CommLinePollTest, StatusWithoutPollingTellsWhatIsQueued) {
  PeerPair line(1);
  ASSERT_TRUE(LineOpen(1));
  LineStatus status = LineGetStatus(1, false);
  EXPECT_TRUE(status.outputEmpty);
  LinePutByte(1, 'x');
  status = LineGetStatus(1, false);
  EXPECT_FALSE(status.outputEmpty);
  EXPECT_FALSE(status.inputWaiting);
  LineFlush(1);
  EXPECT_TRUE(LineGetStatus(1, false).outputEmpty);
  EXPECT_EQ(ReadPeer(line.peer, 1), "x");
  // A port with no line has nothing: no input, nothing queued, no carrier.
  status = LineGetStatus(7, true);
  EXPECT_FALSE(status.inputWaiting);
  EXPECT_TRUE(status.outputEmpty);
  EXPECT_FALSE(status.carrier);
}

}  // namespace
