// A caller who floods the line with keys and then hangs up is let go at
// once on both paths: the hang-up is seen whatever the door still holds of
// his keys (a UART reports carrier apart from its receive buffer), so the
// door does not eat them one by one, 20 ms each, until his time runs out.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "comm/comm_port.h"
#include "doorkit/door_input.h"
#include "doorkit/door_io.h"
#include "doorkit/session.h"
#include "platform/pc/fossil_driver.h"
#include "platform/process/process.h"
#include "tests/comm/comm_test_line.h"

namespace {

// Writes keys until the connection takes no more; how many it took.
size_t Flood(int fd) {
  const std::string keys(65536, 'x');
  size_t sent = 0;
  for (;;) {
    const ssize_t n = write(fd, keys.data(), keys.size());
    if (n <= 0) return sent;
    sent += size_t(n);
  }
}

class CommLineFloodTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    CommTestReset();
    Fake.hangUpWhenScriptEnds = false;
    alarm(60);  // a door that never ends fails the run instead of hanging it
  }
  void TearDown() override {
    alarm(0);
    LineCloseAll();
  }
  // A remote door on COM1 over the path under test, as DoorStart leaves it.
  void OpenDoor() {
    Platform.interrupt14 = FossilDriverInterrupt;
    Platform.idle = RealIdle;
    // The door's pauses on the test's clock; each begins as every wait of
    // the door does, by pushing out what is queued (and so looks at the
    // line afresh afterwards).
    Platform.delay = [](uint32_t ms) {
      PlatformFlush();
      Fake.nowMs += ms;
    };
    if (GetParam())
      CommUseFossil();
    else
      CommUseInternal();
    Session.LocalMode = false;
    Session.TimeLeft = 60;
    Session.StartHour = 10;
    Session.ScreenRows = 25;
    CommOpen(1);
    ASSERT_TRUE(CommOpenOk());
    CommSetBaud(38400);
    Session.PortOpen = true;
    BindDoorOutput();
  }
};

TEST_P(CommLineFloodTest, AFloodThenAHangUpEndsTheDoorAtOnce) {
  PeerPair line(1);
  OpenDoor();
  fcntl(line.peer, F_SETFL, fcntl(line.peer, F_GETFL) | O_NONBLOCK);
  // More than the door holds of his keys, and more than the system holds
  // behind them.
  size_t sent = Flood(line.peer);
  PcInterruptPoint();
  LinePoll(1, true);
  sent += Flood(line.peer);
  ASSERT_GT(sent, size_t(2 * 65536));
  line.hangUp();

  const uint64_t start = Fake.nowMs;
  int keys = 0;
  const int code = ProgramRun([&] {
    while (keys < 500) {
      DoorReadKey();
      ++keys;
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Session.EndReason, DoorEndReason::CarrierLost);
  EXPECT_LT(keys, 10) << "keys eaten after the hang-up";
  EXPECT_LT(Fake.nowMs - start, 1000u);
}

INSTANTIATE_TEST_SUITE_P(Paths, CommLineFloodTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "Fossil" : "Internal");
                         });

}  // namespace
