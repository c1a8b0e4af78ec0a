// The internal path's transmitter as a PC's: the driver's ring goes on
// draining while the door sleeps, and no wait of the driver is unbounded (a
// line that takes nothing is lost at the stall limit, and a request to end
// ends the wait at once).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "comm/comm_port.h"
#include "platform/linux/platform_linux.h"
#include "platform/process/process.h"
#include "tests/comm/comm_test_line.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class CommUartDrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CommTestReset();
    Fake.hangUpWhenScriptEnds = false;
    alarm(60);  // a wait that never ends fails the run instead of hanging it
  }
  void TearDown() override {
    alarm(0);
    LineSetStallLimit(60000);
    LineCloseAll();
  }
  void OpenCom1(uint32_t speed) {
    CommUseInternal();
    CommOpen(1);
    ASSERT_TRUE(CommOpenOk());
    CommSetBaud(speed);
  }
};

TEST_F(CommUartDrainTest, TextWrittenBeforeAPauseReachesTheCallerDuringIt) {
  PeerPair line(1);
  OpenCom1(38400);
  // The caller reads nothing yet: the line takes about 2 KiB and the UART's
  // ring and holding register the rest, the mark last.
  std::string sent;
  for (int i = 0; i < 2200; ++i) sent += char('a' + i % 26);
  sent += "MARK";
  for (char c : sent) CommSendByte(uint8_t(c));
  std::atomic<bool> marked{false};
  std::string got;
  std::thread caller([&] {
    got = ReadPeer(line.peer, sent.size(), 3000);
    marked = got.size() == sent.size();
  });
  // The door pauses and touches no port meanwhile.
  Platform.delay = PlatformLinuxDelay;
  const Clock::time_point start = Clock::now();
  Platform.delay(500);
  const bool markedDuringThePause = marked;
  caller.join();
  EXPECT_TRUE(markedDuringThePause) << "the caller had " << got.size() << " of " << sent.size() << " bytes";
  EXPECT_EQ(got, sent);
  EXPECT_LT(SecondsSince(start), 3.0);  // the pause is not held up by what waits to go
}

TEST_F(CommUartDrainTest, ASendToACallerWhoTakesNothingEndsAtTheStallLimit) {
  LineSetStallLimit(200);
  PeerPair line(1);
  OpenCom1(2400);
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < 100000; ++i) CommSendByte('s');
  CommFlushOutput();
  EXPECT_FALSE(CommCarrierPresent());
  EXPECT_GE(SecondsSince(start), 0.2);
  EXPECT_LT(SecondsSince(start), 5.0);
}

TEST_F(CommUartDrainTest, AStopRequestEndsASendThatWaitsForRoomAtOnce) {
  ProgramInstallSignalHandlers();
  PeerPair line(1);
  OpenCom1(2400);
  std::thread host([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ProgramRequestTerminate();
  });
  const Clock::time_point start = Clock::now();
  const int code = ProgramRun([] {
    for (;;) CommSendByte('s');
  });
  host.join();
  EXPECT_EQ(code, 0);
  EXPECT_LT(SecondsSince(start), 2.0);  // the stall limit is a minute
  line.hangUp();
}

}  // namespace
