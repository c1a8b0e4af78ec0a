// The FOSSIL path against the recording interrupt-14h service.
#include <gtest/gtest.h>

#include "comm/comm_port.h"
#include "comm/fossil.h"
#include "platform/pc/fossil_driver.h"
#include "tests/comm/comm_test_line.h"

namespace {

// The first tests drive the Comm calls and read back the interrupt-14h requests left in
// Fake.fossilCalls, checking function number, AL, DX and order. The last two put
// FossilDriverInterrupt behind the interrupt instead and look at its answers and at what reaches a
// line's peer. OpenFossil picks the path before it opens the port, since CommOpen goes through
// whichever path is selected.
class CommFossilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CommTestReset();
    Fake.recordFossilCalls = true;
    Fake.hangUpWhenScriptEnds = false;
  }
  void OpenFossil(uint16_t port) {
    CommUseFossil();
    CommOpen(port);
    // Opening records a function 04h call of its own; dropping it lets tests count from zero.
    Fake.fossilCalls.clear();
  }
};

TEST_F(CommFossilTest, SpeedCodes) {
  // AL packs the line settings: the low five bits stay 00011 (8 data bits, no parity, one stop
  // bit) and the top three select the speed. So 2400 is 101 00011 = 0xA3 and 9600 is 111 00011 =
  // 0xE3. Speeds without a row of their own code, even 0, expect 000.
  struct Case {
    uint32_t speed;
    uint8_t al;
  };
  // Speeds above 65535 are compared whole: 75136 is not 9600 (75136 - 65536).
  const Case cases[] = {{300, 0x43},   {1200, 0x83},   {2400, 0xA3},  {4800, 0xC3},
                        {9600, 0xE3},  {19200, 0x03},  {38400, 0x03}, {600, 0x03},
                        {57600, 0x03}, {115200, 0x03}, {75136, 0x03}, {0, 0x03}};
  OpenFossil(1);
  for (const Case& c : cases) {
    Fake.fossilCalls.clear();
    CommSetBaud(c.speed);
    ASSERT_EQ(Fake.fossilCalls.size(), 1u);
    EXPECT_EQ(Fake.fossilCalls[0].function, 0x00);
    EXPECT_EQ(Fake.fossilCalls[0].al, c.al) << c.speed;
    EXPECT_EQ(Fake.fossilCalls[0].dx, 0);
  }
}

TEST_F(CommFossilTest, ReceiveAsksForStatusFirst) {
  OpenFossil(1);
  // Function 02h waits for a byte, so an empty line must be answered from the status alone. The 0
  // returned looks like a received NUL; only CommDataAvailable tells them apart.
  EXPECT_EQ(CommReceiveByte(), 0);
  ASSERT_EQ(Fake.fossilCalls.size(), 1u);  // one status call, no receive call
  EXPECT_EQ(Fake.fossilCalls[0].function, 0x03);
  FakeCallerBytes("A");
  Fake.fossilCalls.clear();
  EXPECT_TRUE(CommDataAvailable());
  EXPECT_EQ(CommReceiveByte(), 'A');
  // One status call from CommDataAvailable, then CommReceiveByte's own status call and its fetch.
  ASSERT_EQ(Fake.fossilCalls.size(), 3u);
  EXPECT_EQ(Fake.fossilCalls[1].function, 0x03);
  EXPECT_EQ(Fake.fossilCalls[2].function, 0x02);
}

TEST_F(CommFossilTest, EveryCallNamesThePortInDx) {
  OpenFossil(2);
  CommSetBaud(2400);
  CommSendByte('x');
  CommDataAvailable();
  CommCarrierPresent();
  CommFlushOutput();
  CommPurgeOutput();
  CommClose();
  // In the order of the calls above; data and carrier checks share status function 03h. DX counts
  // ports from 0, so port 2 is 1.
  const uint8_t functions[] = {0x00, 0x01, 0x03, 0x03, 0x08, 0x09, 0x05};
  ASSERT_EQ(Fake.fossilCalls.size(), std::size(functions));
  for (size_t i = 0; i < std::size(functions); ++i) {
    EXPECT_EQ(Fake.fossilCalls[i].function, functions[i]);
    EXPECT_EQ(Fake.fossilCalls[i].dx, 1);
  }
  EXPECT_EQ(Fake.fossilCalls[1].al, 'x');
  EXPECT_EQ(Fake.sentToCaller, "x");
}

// The deinit must still carry the old port's DX (0 for port 1) while the init after it carries the
// new one (4 for port 5).
TEST_F(CommFossilTest, OpenConfirmedOnlyBy1954AndReopenDeinitsFirst) {
  CommUseFossil();
  CommOpen(1);
  EXPECT_TRUE(CommOpenOk());
  ASSERT_EQ(Fake.fossilCalls.size(), 1u);
  EXPECT_EQ(Fake.fossilCalls[0].function, 0x04);
  EXPECT_EQ(Fake.fossilCalls[0].dx, 0);
  Fake.fossilCalls.clear();
  CommOpen(5);  // the FOSSIL decides; the previous port is let go first
  ASSERT_EQ(Fake.fossilCalls.size(), 2u);
  EXPECT_EQ(Fake.fossilCalls[0].function, 0x05);
  EXPECT_EQ(Fake.fossilCalls[0].dx, 0);
  EXPECT_EQ(Fake.fossilCalls[1].function, 0x04);
  EXPECT_EQ(Fake.fossilCalls[1].dx, 4);
  Fake.fossilLoaded = false;
  CommOpen(1);
  EXPECT_FALSE(CommOpenOk());
}

TEST_F(CommFossilTest, CarrierFromStatusBitSeven) {
  OpenFossil(1);
  EXPECT_TRUE(CommCarrierPresent());
  Fake.carrier = false;
  EXPECT_FALSE(CommCarrierPresent());
}

// Our own FOSSIL driver, answering for a port whose connection cannot be made.
TEST_F(CommFossilTest, DriverRefusesAPortWithoutConnection) {
  Platform.interrupt14 = FossilDriverInterrupt;
  LineSetConnection(7, "/nonexistent/tty");
  CommUseFossil();
  CommOpen(7);
  EXPECT_FALSE(CommOpenOk());
  EXPECT_FALSE(CommCarrierPresent());
  EXPECT_FALSE(CommDataAvailable());
  CommSendByte('x');  // harmless
  CommFlushOutput();
  CommClose();
  LineSetConnection(7, "fd:99999");
  CommOpen(7);
  EXPECT_FALSE(CommOpenOk());
  EXPECT_NE(LineLastError(7).find("not an open descriptor"), std::string::npos);
}

TEST_F(CommFossilTest, DriverStatusAndFunctions) {
  Platform.interrupt14 = FossilDriverInterrupt;
  PeerPair line(2);
  Registers r;
  r.setAh(0x04);
  r.dx = 1;
  FossilDriverInterrupt(r);
  EXPECT_EQ(r.ax, 0x1954);
  // The driver answers in the same registers, so they are cleared before each request to keep an
  // old reply from passing a check.
  r = {};
  r.setAh(0x03);
  r.dx = 1;
  FossilDriverInterrupt(r);
  EXPECT_EQ(r.ah() & 0x61, 0x60);  // nothing waiting, room to send, all sent
  EXPECT_EQ(r.al() & 0x80, 0x80);
  for (char c : std::string("queued")) {
    r = {};
    r.setAh(0x01);
    r.setAl(uint8_t(c));
    r.dx = 1;
    FossilDriverInterrupt(r);
  }
  r = {};
  r.setAh(0x03);
  r.dx = 1;
  FossilDriverInterrupt(r);
  EXPECT_EQ(r.ah() & 0x60, 0x20);  // room, but not everything sent
  r = {};
  r.setAh(0x09);  // dropped
  r.dx = 1;
  FossilDriverInterrupt(r);
  r = {};
  r.setAh(0x01);
  r.setAl('k');
  r.dx = 1;
  FossilDriverInterrupt(r);
  r = {};
  r.setAh(0x08);
  r.dx = 1;
  FossilDriverInterrupt(r);
  // Reading "k" first, not "q", shows that the purge dropped the six queued bytes.
  EXPECT_EQ(ReadPeer(line.peer, 1), "k");
  WritePeer(line.peer, "w");
  // The byte crosses a real connection, so the status is asked repeatedly until bit 0 of AH
  // reports input.
  EXPECT_TRUE(Eventually([&] {
    r = {};
    r.setAh(0x03);
    r.dx = 1;
    FossilDriverInterrupt(r);
    return (r.ah() & 0x01) != 0;
  }));
  r = {};
  r.setAh(0x02);
  r.dx = 1;
  FossilDriverInterrupt(r);
  // Comparing all of AX also checks that AH is 0, without the time-out bit expected below.
  EXPECT_EQ(r.ax, 'w');
  line.hangUp();
  r = {};
  r.setAh(0x02);  // receive with wait on a line that is gone: returns, time-out bit
  r.dx = 1;
  FossilDriverInterrupt(r);
  EXPECT_EQ(r.ah() & 0x80, 0x80);
}

}  // namespace
