#include "platform/pc/fossil_driver.h"

#include "platform/line/line.h"

namespace {

// FOSSIL port DX is COM DX+1.
int PortOf(const Registers& r) { return int(r.dx) + 1; }

// Function 03h's answer: AH bit 0 data waiting, bit 5 room in the send
// buffer (always: a full buffer is pushed out at once), bit 6 send buffer
// empty; AL bit 7 carrier detect, bit 3 always set.
// One look at the line per call: this runs for every byte sent and every
// key check.
uint16_t Status(int port, bool poll) {
  const LineStatus line = LineGetStatus(port, poll);
  uint8_t ah = 0x20;
  if (line.inputWaiting) ah |= 0x01;
  if (line.outputEmpty) ah |= 0x40;
  uint8_t al = 0x08;
  if (line.carrier) al |= 0x80;
  return uint16_t(ah << 8 | al);
}

// Speed bits 7-5 of function 00h.
constexpr long SpeedCodes[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

}  // namespace

void FossilDriverInterrupt(Registers& r) {
  const int port = PortOf(r);
  switch (r.ah()) {
    case 0x00:  // set speed
      LineSetSpeed(port, SpeedCodes[r.al() >> 5]);
      r.ax = Status(port, true);
      break;
    case 0x01:  // send with wait: the byte is in our buffer on return
      LinePutByte(port, r.al());
      r.ax = Status(port, false);
      break;
    case 0x02:  // receive with wait; AH bit 7 when the line is gone
      while (LineInputCount(port) == 0 && LineCarrier(port)) LineWaitInput(port, 250);
      if (LineInputCount(port) > 0)
        r.ax = uint16_t(LineReadByte(port));
      else
        r.ax = 0x8000;
      break;
    case 0x03:  // status
      r.ax = Status(port, true);
      break;
    case 0x04:  // initialise
      if (LineOpen(port)) {
        r.ax = 0x1954;
        r.bx = 0x051B;  // revision 5, functions up to 1Bh
      }
      break;
    case 0x05:  // deinitialise: the connection stays, as DTR does
      LineFlush(port);
      break;
    case 0x08:  // wait until everything is written
      LineFlush(port);
      break;
    case 0x09:  // drop what is queued to send
      LineDropOutput(port);
      break;
    case 0x0A:  // drop what came in
      LineDropInput(port);
      break;
    default: break;
  }
}
