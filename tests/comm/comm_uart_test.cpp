// The internal driver against the emulated 8250 and 8259, with a socket pair
// as each UART's serial side.
#include <gtest/gtest.h>

#include "comm/comm_port.h"
#include "comm/uart.h"
#include "tests/comm/comm_test_line.h"

namespace {

constexpr uint16_t Com1 = 0x3F8, Com2 = 0x2F8, Com3 = 0x3E8;

// Lets the emulated machine look at its lines and take pending interrupts.
void Pump(int times = 3) {
  for (int i = 0; i < times; ++i) PcWaitForInterrupt();
}

uint16_t DivisorOf(uint16_t base) {
  const uint8_t lcr = PortIn(base + 3);
  PortOut(base + 3, lcr | 0x80);
  const uint16_t d = uint16_t(PortIn(base) | PortIn(base + 1) << 8);
  PortOut(base + 3, lcr);
  return d;
}

class CommUartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CommTestReset();
    Fake.hangUpWhenScriptEnds = false;
  }
  void TearDown() override { LineCloseAll(); }
  // COM1 opened the way the session does it.
  void OpenCom1(uint32_t speed = 2400) {
    CommUseInternal();
    CommOpen(1);
    ASSERT_TRUE(CommOpenOk());
    CommSetBaud(speed);
  }
  std::string Received(int port) {
    std::string got;
    Pump();
    while (UartRxCount(uint8_t(port)) > 0) got += char(UartReadByte(uint8_t(port)));
    return got;
  }
};

TEST_F(CommUartTest, SpeedBecomesDivisorAndFormatBecomesLineControl) {
  PeerPair line(1);
  struct Case {
    int32_t speed;
    uint8_t dataBits;
    char parity;
    uint8_t stopBits;
    uint16_t divisor;
    uint8_t lcr;
  };
  const Case cases[] = {
      {0, 8, 'N', 1, 2304, 0x03},      {50, 8, 'N', 1, 2304, 0x03},   {110, 8, 'N', 1, 1047, 0x03},
      {300, 8, 'N', 1, 384, 0x03},     {1200, 8, 'N', 1, 96, 0x03},   {2400, 8, 'N', 1, 48, 0x03},
      {4800, 8, 'N', 1, 24, 0x03},     {9600, 8, 'N', 1, 12, 0x03},   {19200, 8, 'N', 1, 6, 0x03},
      {38400, 8, 'N', 1, 3, 0x03},     {57600, 8, 'N', 1, 2, 0x03},   {115200, 8, 'N', 1, 1, 0x03},
      {500000, 8, 'N', 1, 1, 0x03},    {-5, 8, 'N', 1, 2304, 0x03},   {2400, 8, 'e', 1, 48, 0x1B},
      {2400, 7, 'O', 2, 48, 0x0E},     {2400, 5, 'M', 1, 48, 0x28},   {2400, 6, 's', 1, 48, 0x39},
      {2400, 9, 'x', 3, 48, 0x03},     {2400, 4, 'E', 2, 48, 0x1F},
  };
  ASSERT_TRUE(UartOpen(1, 2048, 256));
  for (const Case& c : cases) {
    UartSetParams(1, c.speed, c.dataBits, c.parity, c.stopBits);
    EXPECT_EQ(DivisorOf(Com1), c.divisor) << c.speed;
    EXPECT_EQ(PortIn(Com1 + 3), c.lcr) << c.speed << c.parity;
    EXPECT_EQ(PortIn(Com1 + 4), 0x0B);  // DTR, RTS, OUT2
  }
}

TEST_F(CommUartTest, CommSetBaudGoesThroughAsEightNoneOne) {
  PeerPair line(1);
  OpenCom1(38400);
  EXPECT_EQ(DivisorOf(Com1), 3);
  EXPECT_EQ(PortIn(Com1 + 3), 0x03);
  CommSetBaud(115200);  // held whole: divisor 1
  EXPECT_EQ(DivisorOf(Com1), 1);
}

TEST_F(CommUartTest, OpenInstallsTheHandlerAndCloseGivesTheVectorBack) {
  PeerPair line(2);
  const InterruptVector before = GetInterruptVector(0x0B);
  ASSERT_TRUE(UartOpen(2, 2048, 256));
  EXPECT_EQ(GetInterruptVector(0x0B), &UartInterruptHandler);
  EXPECT_EQ(PortIn(0x21) & 0x08, 0);  // line 3 unmasked
  EXPECT_EQ(PortIn(Com2 + 1), 0x0D);
  EXPECT_FALSE(UartOpen(2, 2048, 256));  // already open: refused, nothing changes
  EXPECT_EQ(GetInterruptVector(0x0B), &UartInterruptHandler);
  UartClose(2);
  EXPECT_EQ(GetInterruptVector(0x0B), before);
  EXPECT_EQ(PortIn(0x21) & 0x08, 0);  // the mask is left as it is
  EXPECT_EQ(PortIn(Com2 + 1), 0x00);  // IER as found
}

TEST_F(CommUartTest, PortFiveNeverOpensAndEveryOperationIsHarmless) {
  CommUseInternal();
  CommOpen(5);
  EXPECT_FALSE(CommOpenOk());
  EXPECT_FALSE(CommCarrierPresent());
  EXPECT_FALSE(CommDataAvailable());
  EXPECT_EQ(CommReceiveByte(), 0);
  CommSetBaud(2400);
  CommSendByte('x');
  CommFlushOutput();
  CommPurgeOutput();
  CommClose();
  EXPECT_FALSE(UartOpen(0, 2048, 256));
  EXPECT_FALSE(UartOpen(1, 0, 256));  // no ring to store in
}

TEST_F(CommUartTest, BytesBothWaysAndStatusBeforeReceive) {
  PeerPair line(1);
  OpenCom1();
  EXPECT_TRUE(CommCarrierPresent());
  EXPECT_FALSE(CommDataAvailable());
  EXPECT_EQ(CommReceiveByte(), 0);  // nothing waiting: 0, flags unchanged
  EXPECT_FALSE(CommDataAvailable());
  WritePeer(line.peer, std::string("hi\0\xFF", 4));
  EXPECT_EQ(Received(1), std::string("hi\0\xFF", 4));
  for (char c : std::string("Hello\x1b[0m\xFF")) CommSendByte(uint8_t(c));
  CommFlushOutput();
  PlatformFlush();
  EXPECT_EQ(ReadPeer(line.peer, 10), "Hello\x1b[0m\xFF");
  line.hangUp();
  EXPECT_TRUE(Eventually([] { return !CommCarrierPresent(); }));
  CommSendByte('z');  // to a line that is gone: dropped, no wait
  CommFlushOutput();
}

TEST_F(CommUartTest, ReceiveRingHolds2048AndDropsTheNext) {
  PeerPair line(1);
  OpenCom1();
  std::string sent;
  for (int i = 0; i < 2049; ++i) sent += char(i % 251);
  WritePeer(line.peer, sent);
  Pump(10);
  EXPECT_EQ(UartRxCount(1), 2048);
  EXPECT_TRUE(CommDataAvailable());  // a full ring counts as holding data
  EXPECT_EQ(UartReadByte(1), uint8_t(sent[0]));
  EXPECT_EQ(UartRxCount(1), 2047);
  std::string rest;
  while (UartRxCount(1) > 0) rest += char(UartReadByte(1));
  EXPECT_EQ(rest, sent.substr(1, 2047));  // the 2049th was lost
  WritePeer(line.peer, "n");
  EXPECT_EQ(Received(1), "n");
}

TEST_F(CommUartTest, The257thWriteWaitsUntilTheHandlerSends) {
  PeerPair line(1);
  OpenCom1();
  PortOut(0x21, PortIn(0x21) | 0x10);  // hold interrupts of line 4 back
  std::string sent;
  for (int i = 0; i < 256; ++i) {
    sent += char('A' + i % 26);
    CommSendByte(uint8_t(sent.back()));
  }
  int waits = 0;
  Fake.onIdle = [&] {
    if (++waits == 3) PortOut(0x21, PortIn(0x21) & ~0x10);
  };
  sent += '!';
  CommSendByte('!');
  EXPECT_EQ(waits, 3);  // it waited until the handler could run
  CommFlushOutput();
  PlatformFlush();
  EXPECT_EQ(ReadPeer(line.peer, 257), sent);
}

TEST_F(CommUartTest, PurgeDropsQueuedOutputOnly) {
  PeerPair line(1);
  OpenCom1();
  PortOut(0x21, PortIn(0x21) | 0x10);
  for (int i = 0; i < 100; ++i) CommSendByte('q');
  CommPurgeOutput();
  PortOut(0x21, PortIn(0x21) & ~0x10);
  CommSendByte('Z');
  CommFlushOutput();
  PlatformFlush();
  EXPECT_EQ(ReadPeer(line.peer, 2, 200), "Z");
  WritePeer(line.peer, "in");
  Pump();
  UartPurge(1, 'i');
  EXPECT_EQ(UartRxCount(1), 0);
}

TEST_F(CommUartTest, CloseAndReopenWithoutParametersStartsEmptyAndWorks) {
  PeerPair line(1);
  OpenCom1();
  WritePeer(line.peer, "old");
  Pump();
  ASSERT_EQ(UartRxCount(1), 3);
  CommClose();  // the sysop's shell
  EXPECT_NE(GetInterruptVector(0x0C), &UartInterruptHandler);
  CommOpen(1);
  ASSERT_TRUE(CommOpenOk());
  EXPECT_EQ(GetInterruptVector(0x0C), &UartInterruptHandler);
  EXPECT_EQ(UartRxCount(1), 0);
  WritePeer(line.peer, "new");
  EXPECT_EQ(Received(1), "new");
  CommSendByte('k');
  CommFlushOutput();
  PlatformFlush();
  EXPECT_EQ(ReadPeer(line.peer, 1), "k");
}

TEST_F(CommUartTest, Com1AndCom3ShareInterruptLineFour) {
  PeerPair one(1), three(3);
  ASSERT_TRUE(UartOpen(1, 2048, 256));
  UartSetParams(1, 9600, 8, 'N', 1);
  const InterruptVector original = GetInterruptVector(0x0C);
  ASSERT_TRUE(UartOpen(3, 2048, 256));
  UartSetParams(3, 9600, 8, 'N', 1);
  WritePeer(one.peer, "one");
  WritePeer(three.peer, "three");
  EXPECT_EQ(Received(1), "one");
  EXPECT_EQ(Received(3), "three");
  UartClose(1);
  EXPECT_EQ(GetInterruptVector(0x0C), &UartInterruptHandler);  // COM3 still needs it
  EXPECT_EQ(original, &UartInterruptHandler);
  WritePeer(three.peer, "still");
  EXPECT_EQ(Received(3), "still");
  UartWriteByte(3, '3');
  UartWaitSent(3);
  PlatformFlush();
  EXPECT_EQ(ReadPeer(three.peer, 1), "3");
  UartClose(3);
  EXPECT_EQ(GetInterruptVector(0x0C), &PcDefaultInterruptHandler);
}

TEST_F(CommUartTest, UartLeftInFifoModeStillReceivesWithoutLooping) {
  PeerPair line(1);
  PortOut(Com1 + 2, 0x01);  // other software switched the FIFO on
  OpenCom1();
  WritePeer(line.peer, "fifo");
  Pump();
  // The emulated UART reports FIFO bits and a character time-out...
  PortOut(0x21, PortIn(0x21) | 0x10);
  WritePeer(line.peer, "!");
  Pump();
  EXPECT_EQ(PortIn(Com1 + 2), 0xCC);
  PortOut(0x21, PortIn(0x21) & ~0x10);
  // ...and the handler served it as received data.
  EXPECT_EQ(Received(1), "fifo!");
}

TEST_F(CommUartTest, IdentificationPrioritiesAndOut2Gating) {
  PeerPair line(2, ",telnet");
  ReadPeer(line.peer, 12, 50);  // the door's telnet offers
  EXPECT_EQ(PortIn(Com2 + 6) & 0x80, 0x80);
  PortOut(Com2 + 4, 0x03);  // DTR and RTS, no OUT2
  PortOut(Com2 + 1, 0x0F);  // all four: the transmitter interrupt rises at once
  WritePeer(line.peer, "\xFF\xF3x");  // a telnet BREAK, then a byte
  Pump();
  EXPECT_EQ(PortIn(0x20) & 0x08, 0);  // OUT2 low: nothing reaches the controller
  EXPECT_EQ(PortIn(Com2 + 2), 0x06);  // line status first
  EXPECT_EQ(PortIn(Com2 + 5) & 0x10, 0x10);  // break seen, cleared by reading
  PortOut(Com2 + 4, 0x0B);
  EXPECT_EQ(PortIn(0x20) & 0x08, 0x08);  // now requesting on line 3
  EXPECT_EQ(PortIn(Com2 + 2), 0x04);  // received data
  EXPECT_EQ(PortIn(Com2), 'x');
  EXPECT_EQ(PortIn(Com2 + 2), 0x02);  // transmitter empty; reading IIR clears it
  EXPECT_EQ(PortIn(Com2 + 2), 0x01);
  PortOut(Com2 + 1, 0x0D);
  PortOut(Com2 + 1, 0x0F);  // toggling IER bit 1 raises it again
  EXPECT_EQ(PortIn(Com2 + 2), 0x02);
  PortOut(Com2, 'y');  // writing the holding register clears it too; empty again at once
  EXPECT_EQ(PortIn(Com2 + 2), 0x02);
  PortIn(Com2 + 2);
  line.hangUp();
  EXPECT_TRUE(Eventually([] {
    PcWaitForInterrupt();
    return PortIn(Com2 + 2) == 0x00;  // modem status: carrier went away
  }));
  EXPECT_EQ(PortIn(Com2 + 6), 0x08);  // carrier low, its change noted
  EXPECT_EQ(PortIn(Com2 + 2), 0x01);
}

TEST_F(CommUartTest, LineStatusEventsDoNotStopTheDriver) {
  PeerPair line(1, ",telnet");
  OpenCom1();
  WritePeer(line.peer, "a\xFF\xF3" "b");
  EXPECT_EQ(Received(1), "ab");
}

TEST_F(CommUartTest, NoConnectionMeansNoCarrier) {
  LineSetConnection(4, "/nonexistent/tty");
  CommUseInternal();
  CommOpen(4);
  EXPECT_TRUE(CommOpenOk());  // the UART is there...
  CommSetBaud(2400);
  EXPECT_FALSE(CommCarrierPresent());  // ...but nobody is on it
  CommSendByte('x');
  CommFlushOutput();
}

}  // namespace
