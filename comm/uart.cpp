/*
 * Drives the four PC serial ports from interrupts, with a receive ring and a transmit ring for
 * each port. UartOpen hooks the port's vector and UartSetParams then programs the line and the
 * modem control register, so a port needs both, in that order. From there UartInterruptHandler
 * moves bytes between the UART and the rings, while UartReadByte and UartWriteByte touch only the
 * rings and the interrupt enable register. Both sides share the slots, so foreground code changes
 * them with interrupts disabled.
 */
#include "comm/uart.h"

#include <vector>

#include "platform/pc/pc_io.h"

namespace {

// Head is the position last written and tail the position last read; both step forward before use.
// In a ring of 4 starting at 0, bytes land in 1, 2, 3, 0, and head meets tail again. Equal
// positions therefore mean either empty or full, and only the flags tell which.
struct UartPortSlot {
  std::vector<uint8_t> receiveRing, transmitRing;
  uint16_t receiveHead = 0, receiveTail = 0;
  uint16_t transmitHead = 0, transmitTail = 0;
  uint16_t receiveSize = 0, transmitSize = 0;
  bool rxEmpty = true, rxFull = false, txEmpty = true, txFull = false;
  bool open = false;
};

struct PortEntry {
  uint16_t base;
  uint8_t irq;
};
constexpr PortEntry PortTable[5] = {{0, 0}, {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

// Register offsets.
constexpr uint16_t Data = 0, Ier = 1, Iir = 2, Lcr = 3, Mcr = 4, Lsr = 5, Msr = 6;
constexpr uint16_t PicCommand = 0x20, PicMask = 0x21;

UartPortSlot slots[5];  // 1 to 4 used
uint8_t UartSavedIer = 0;
InterruptVector UartSavedVector[5];  // by interrupt request line 1 to 4

bool Valid(uint8_t port) { return port >= 1 && port <= 4; }
bool OpenPort(uint8_t port) { return Valid(port) && slots[port].open; }
uint16_t Reg(uint8_t port, uint16_t offset) { return uint16_t(PortTable[port].base + offset); }
uint8_t VectorOf(uint8_t port) { return uint8_t(PortTable[port].irq + 8); }

// The reads themselves acknowledge the events; a received byte still waiting is lost.
void ClearPending(uint8_t port) {
  PortIn(Reg(port, Msr));
  PortIn(Reg(port, Lsr));
  PortIn(Reg(port, Data));
  PortIn(Reg(port, Iir));
}

// Switching the transmitter interrupt off and on makes the UART raise it again if its holding
// register is empty. If it was off, both writes leave it off.
void RearmTransmitter(uint8_t port) {
  const uint8_t ier = PortIn(Reg(port, Ier));
  PortOut(Reg(port, Ier), ier & 0xFD);
  PortOut(Reg(port, Ier), ier);
}

// Leaves the transmitter interrupt on exactly while the ring holds bytes, which is the state
// UartWaitSent looks for.
void ModemStatusStep(uint8_t port, const UartPortSlot& s) {
  PortIn(Reg(port, Msr));
  const uint8_t ier = PortIn(Reg(port, Ier));
  PortOut(Reg(port, Ier), s.txEmpty ? (ier & 0xFD) : (ier | 0x02));
}

// Serves one event of the port; false when it had none.
bool ServeOne(uint8_t port) {
  UartPortSlot& s = slots[port];
  const uint8_t iir = PortIn(Reg(port, Iir));
  if (iir & 0x01) return false;
  // A UART left in FIFO mode adds bits 7-6 and reports a character time-out
  // as 0Ch; bits 2-1 still name one of the four events (0Ch is received data).
  switch (iir & 0x06) {
    case 0x06:  // line status: errors are dropped
      PortIn(Reg(port, Lsr));
      RearmTransmitter(port);
      break;
    case 0x04: {  // received data
      // Read even when the ring is full, because the read clears the event; the new byte is then
      // dropped and the older ones stay.
      const uint8_t byte = PortIn(Reg(port, Data));
      s.rxEmpty = false;
      if (!s.rxFull) {
        s.receiveHead = uint16_t((s.receiveHead + 1) % s.receiveSize);
        s.receiveRing[s.receiveHead] = byte;
        if (s.receiveHead == s.receiveTail) s.rxFull = true;
      }
      RearmTransmitter(port);
      break;
    }
    case 0x02:  // transmitter holding register empty
      if (!s.txEmpty) {
        s.transmitTail = uint16_t((s.transmitTail + 1) % s.transmitSize);
        PortOut(Reg(port, Data), s.transmitRing[s.transmitTail]);
        if (s.transmitTail == s.transmitHead) s.txEmpty = true;
      }
      s.txFull = false;
      ModemStatusStep(port, s);
      break;
    default:  // modem status
      ModemStatusStep(port, s);
      break;
  }
  return true;
}

}  // namespace

// Starts again at port 1 after each event served and ends only when a whole pass finds none. The
// PC's interrupt controller reacts to edges, so an event left pending on a shared line could block
// later ones.
void UartInterruptHandler() {
  for (uint8_t port = 1; port <= 4;) {
    if (slots[port].open && ServeOne(port))
      port = 1;
    else
      ++port;
  }
  PortOut(PicCommand, 0x20);
}

// Forgets all state without touching the hardware, so it belongs before the first UartOpen.
void UartInit() {
  for (UartPortSlot& s : slots) s = UartPortSlot{};
  for (InterruptVector& v : UartSavedVector) v = nullptr;
}

bool UartOpen(uint8_t port, uint16_t receiveSize, uint16_t transmitSize) {
  // Empty rings would leave the handler nowhere to store a byte.
  if (!Valid(port) || slots[port].open || receiveSize == 0 || transmitSize == 0) return false;
  DisableInterrupts();
  UartSavedIer = PortIn(Reg(port, Ier));
  PortOut(Reg(port, Ier), 0x0D);
  ClearPending(port);
  const uint8_t irq = PortTable[port].irq;
  // A second port on the same line finds the handler already there; saving the vector again would
  // overwrite the original with our own.
  if (GetInterruptVector(VectorOf(port)) != UartInterruptHandler) {
    UartSavedVector[irq] = GetInterruptVector(VectorOf(port));
    SetInterruptVector(VectorOf(port), UartInterruptHandler);
    PortOut(PicMask, PortIn(PicMask) & uint8_t(~(1u << irq)));
  }
  UartPortSlot& s = slots[port];
  s.receiveSize = receiveSize;
  s.transmitSize = transmitSize;
  s.receiveRing.assign(receiveSize, 0);
  s.transmitRing.assign(transmitSize, 0);
  // Fresh storage starts empty, also when the port is opened again without
  // new parameters (after the sysop's shell): the old positions mean nothing.
  s.receiveHead = s.receiveTail = s.transmitHead = s.transmitTail = 0;
  s.rxEmpty = s.txEmpty = true;
  s.rxFull = s.txFull = false;
  s.open = true;
  EnableInterrupts();
  return true;
}

void UartSetParams(uint8_t port, int32_t speed, uint8_t dataBits, char parity, uint8_t stopBits) {
  if (!OpenPort(port)) return;
  if (speed < 50) speed = 50;
  if (speed > 115200) speed = 115200;
  // Rounded to the nearest divisor: 9600 gives 120000 / 9600 = 12. The limits above keep it from 1
  // to 2304 and rule out division by zero.
  const uint16_t divisor = uint16_t((115200 + speed / 2) / speed);
  uint8_t lineControl = 0;
  switch (parity >= 'a' && parity <= 'z' ? char(parity - 32) : parity) {
    case 'O': lineControl = 0x08; break;
    case 'E': lineControl = 0x18; break;
    case 'M': lineControl = 0x28; break;
    case 'S': lineControl = 0x38; break;
    default: break;
  }
  if (stopBits == 2) lineControl |= 0x04;
  lineControl |= (dataBits >= 5 && dataBits <= 8) ? uint8_t(dataBits - 5) : 0x03;
  DisableInterrupts();
  PortIn(Reg(port, Lsr));
  PortIn(Reg(port, Data));
  PortOut(Reg(port, Lcr), lineControl);
  // While bit 80h is set, the Data and Ier offsets reach the divisor instead, so the handler must
  // not run until it is cleared.
  PortOut(Reg(port, Lcr), PortIn(Reg(port, Lcr)) | 0x80);
  PortOut(Reg(port, Data), uint8_t(divisor & 0xFF));
  PortOut(Reg(port, Ier), uint8_t(divisor >> 8));
  PortOut(Reg(port, Lcr), PortIn(Reg(port, Lcr)) & 0x7F);
  ClearPending(port);
  PortOut(Reg(port, Mcr), 0x0B);
  UartPurge(port, 'B');
  EnableInterrupts();
}

void UartClose(uint8_t port) {
  if (!OpenPort(port)) return;
  DisableInterrupts();
  PortOut(Reg(port, Ier), UartSavedIer);
  slots[port].open = false;
  const uint8_t irq = PortTable[port].irq;
  bool shared = false;
  // The port is already marked closed, so only others count; the handler must stay while one of
  // them uses the line.
  for (uint8_t other = 1; other <= 4; ++other)
    if (slots[other].open && PortTable[other].irq == irq) shared = true;
  if (!shared) SetInterruptVector(VectorOf(port), UartSavedVector[irq]);
  ClearPending(port);
  slots[port].receiveRing = {};
  slots[port].transmitRing = {};
  EnableInterrupts();
}

void UartCloseAll() {
  for (uint8_t port = 1; port <= 4; ++port) UartClose(port);
}

void UartPurge(uint8_t port, char which) {
  if (!OpenPort(port)) return;
  if (which >= 'a' && which <= 'z') which = char(which - 32);
  UartPortSlot& s = slots[port];
  // UartSetParams calls this with interrupts disabled, and they must still be so on return.
  const bool wasEnabled = InterruptsEnabled();
  DisableInterrupts();
  if (which == 'I' || which == 'B') {
    s.receiveHead = s.receiveTail = 0;
    s.rxEmpty = true;
    s.rxFull = false;
    ClearPending(port);
  }
  if (which == 'O' || which == 'B') {
    s.transmitHead = s.transmitTail = 0;
    s.txEmpty = true;
    s.txFull = false;
    PortIn(Reg(port, Iir));
    PortIn(Reg(port, Msr));
    PortIn(Reg(port, Lsr));
    // Nothing left to send: the transmitter interrupt goes off, so the next
    // write switches it on again and raises it. Left on, a transmitter
    // interrupt taken away by the IIR read above would never come back and
    // output would stall until the caller happened to send something.
    PortOut(Reg(port, Ier), PortIn(Reg(port, Ier)) & 0xFD);
  }
  if (wasEnabled) EnableInterrupts();
}

uint16_t UartRxCount(uint8_t port) {
  PcInterruptPoint();
  if (!OpenPort(port)) return 0;
  const UartPortSlot& s = slots[port];
  if (s.rxFull) return s.receiveSize;
  if (s.rxEmpty) return 0;
  // Adding the size first keeps the difference positive after a wrap: head 3, tail 2046, size 2048
  // gives 5.
  return uint16_t((s.receiveHead + s.receiveSize - s.receiveTail) % s.receiveSize);
}

// Returns once the last byte is handed to the UART, which may still be shifting it out. Only the
// handler empties the ring, so interrupts must be enabled.
void UartWaitSent(uint8_t port) {
  if (!OpenPort(port)) return;
  while (!(slots[port].txEmpty && !(PortIn(Reg(port, Ier)) & 0x02))) PcWaitForInterrupt();
}

// An empty ring also gives 0, so ask UartRxCount first to tell it from a received zero.
uint8_t UartReadByte(uint8_t port) {
  if (!OpenPort(port)) return 0;
  UartPortSlot& s = slots[port];
  DisableInterrupts();
  uint8_t byte = 0;
  if (!s.rxEmpty) {
    s.receiveTail = uint16_t((s.receiveTail + 1) % s.receiveSize);
    byte = s.receiveRing[s.receiveTail];
    s.rxFull = false;
    if (s.receiveTail == s.receiveHead) s.rxEmpty = true;
  }
  EnableInterrupts();
  return byte;
}

// Blocks while the ring is full, waiting for the handler to make room, so it must be called with
// interrupts enabled.
void UartWriteByte(uint8_t port, uint8_t byte) {
  if (!OpenPort(port)) return;
  UartPortSlot& s = slots[port];
  while (s.txFull) PcWaitForInterrupt();
  DisableInterrupts();
  s.transmitHead = uint16_t((s.transmitHead + 1) % s.transmitSize);
  s.transmitRing[s.transmitHead] = byte;
  if (s.transmitHead == s.transmitTail) s.txFull = true;
  s.txEmpty = false;
  // With the holding register empty, enabling this raises the interrupt that starts output.
  PortOut(Reg(port, Ier), PortIn(Reg(port, Ier)) | 0x02);
  EnableInterrupts();
}

// Reads the live register, so the port need not be open.
bool UartCarrier(uint8_t port) {
  if (!Valid(port)) return false;
  return (PortIn(Reg(port, Msr)) & 0x80) != 0;
}
