#include "comm/fossil.h"

#include "platform/platform.h"

uint16_t FossilPortNumber = 0;

namespace {
Registers Call(uint8_t function, uint8_t al = 0, uint16_t bx = 0) {
  Registers r;
  r.setAh(function);
  r.setAl(al);
  r.bx = bx;
  r.dx = FossilPortNumber;
  Platform.interrupt14(r);
  return r;
}

struct SpeedCode {
  uint16_t speed;
  uint8_t code;
};
// 8 data bits, 1 stop bit, no parity (03h) with the speed in bits 7-5.
constexpr SpeedCode SpeedCodes[] = {
    {300, 0x43}, {1200, 0x83}, {2400, 0xA3}, {4800, 0xC3}, {9600, 0xE3}, {19200, 0x03},
};
}  // namespace

uint8_t FossilSpeedCode(uint32_t speed) {
  for (const SpeedCode& s : SpeedCodes)
    if (s.speed == speed) return s.code;
  return 0x03;  // everything else is asked for as 19200
}

void FossilSetBaud(uint32_t speed) { Call(0x00, FossilSpeedCode(speed)); }
void FossilSendByte(uint8_t byte) { Call(0x01, byte); }

uint8_t FossilReceiveByte() {
  // Status first, so the receive-with-wait call never waits.
  if (!FossilDataAvailable()) return 0;
  return Call(0x02).al();
}

bool FossilDataAvailable() { return (Call(0x03).ah() & 0x01) != 0; }
bool FossilCarrier() { return (Call(0x03).al() & 0x80) != 0; }
bool FossilInit() { return Call(0x04, 0, 0).ax == 0x1954; }
void FossilDeinit() { Call(0x05); }
void FossilFlushOutput() { Call(0x08); }
void FossilPurgeOutput() { Call(0x09); }
