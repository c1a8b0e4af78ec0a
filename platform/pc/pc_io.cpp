#include "platform/pc/pc_io.h"

#include <poll.h>

#include <vector>

#include "platform/line/line.h"
#include "platform/platform.h"
#include "platform/process/process.h"
#include "platform/steady_clock.h"

namespace {

// ---- 8250 UART ----

// Register offsets and bits the emulation gives meaning to.
constexpr uint8_t LcrDlab = 0x80;
constexpr uint8_t McrOut2 = 0x08;
constexpr uint8_t LsrDataReady = 0x01, LsrBreak = 0x10, LsrThrEmpty = 0x20, LsrTxIdle = 0x40;
constexpr uint8_t LsrErrors = 0x1E;
constexpr uint8_t MsrDeltaCarrier = 0x08, MsrCts = 0x10, MsrDsr = 0x20, MsrCarrier = 0x80;
constexpr uint8_t IerReceived = 0x01, IerTransmit = 0x02, IerLineStatus = 0x04, IerModem = 0x08;

enum class Attach : uint8_t { None, Attached, Failed };

// An 8250 takes in a character at most every ten bit times of its fastest
// speed (115200 bps), whatever its line brings: a caller who floods the line
// costs the driver that much work and no more; the rest waits in the line,
// which drops what goes beyond its bound (platform/line/line.cpp). What came in
// together while the program was busy moves in at once, up to a burst, so
// typing and pasting go as fast as they always did.
constexpr uint64_t FastestCharsPerSecond = 11520;
constexpr uint32_t ReceiveBurst = 4096;
// While the line holds bytes the receiver may not take yet, a sleep of the
// program looks again after this long (about a hundred characters' time).
constexpr int ReceiveLookAgainMs = 10;

struct Uart8250 {
  uint16_t base;
  int com;
  uint8_t irq;
  uint8_t rbr = 0, ier = 0, lcr = 0, mcr = 0, lsr = LsrThrEmpty | LsrTxIdle, msrDeltas = 0, scr = 0;
  uint16_t divisor = 0;
  bool carrier = false;
  bool threPending = false;  // the holding register went empty and nobody has seen it yet
  // A byte in the holding register that the line has no room for yet: the
  // transmitter is busy, as a real one is while the line carries a byte.
  bool holding = false;
  uint8_t thr = 0;
  bool fifo = false;         // switched on through the FIFO control register by other software
  Attach attach = Attach::None;
  bool rbrTaken = false;   // the receive buffer was read: the next byte may move in
  uint64_t seenEvents = ~0ull;  // the lines' event count when last looked at
  // The receiver's pace: characters it may take in now, reckoned at rxAtUs.
  uint32_t rxCredit = ReceiveBurst;
  uint64_t rxAtUs = 0;
  bool rxWaiting = false;  // the line holds bytes the receiver has not taken
};

constexpr Uart8250 PowerOnUarts[4] = {{0x3F8, 1, 4}, {0x2F8, 2, 3}, {0x3E8, 3, 4}, {0x2E8, 4, 3}};
Uart8250 uarts[4] = {PowerOnUarts[0], PowerOnUarts[1], PowerOnUarts[2], PowerOnUarts[3]};

// ---- 8259 controller and the CPU's side ----

struct Pic8259 {
  uint8_t imr = 0xB8;  // as the BIOS leaves it: lines 3, 4, 5 and 7 masked
  uint8_t isr = 0;
  bool readIsr = false;  // OCW3 chose ISR for reads of port 20h
};

Pic8259 pic;
uint64_t received = 0;  // characters the UARTs have taken in, in all
bool interruptFlag = true;
bool inHandler = false;
InterruptVector vectors[256];
bool vectorsSet = false;

void EnsureVectors() {
  if (vectorsSet) return;
  for (InterruptVector& v : vectors) v = PcDefaultInterruptHandler;
  vectorsSet = true;
}

// Every byte the driver sends takes several register accesses, each followed
// by a look for interrupts: the common cases below are kept small enough to
// be inlined and the rare work is done out of line.

inline Uart8250* UartAt(uint16_t port) {
  // The four UARTs sit at 2E8h, 2F8h, 3E8h and 3F8h: bits 3 to 9 of the
  // address are 5Dh, 5Fh, 7Dh or 7Fh.
  switch (port >> 3) {
    case 0x7F: return &uarts[0];
    case 0x5F: return &uarts[1];
    case 0x7D: return &uarts[2];
    case 0x5D: return &uarts[3];
    default: return nullptr;
  }
}

void PcBackground(BackgroundWake& wake);

[[gnu::noinline]] void AttachLineNow(Uart8250& u) {
  u.attach = LineOpen(u.com) ? Attach::Attached : Attach::Failed;
  u.carrier = u.attach == Attach::Attached && LineCarrier(u.com);
  // From now on the machine goes on while the program sleeps.
  if (u.attach == Attach::Attached) PlatformAddBackgroundHook(PcBackground);
}

inline void AttachLine(Uart8250& u) {
  if (u.attach == Attach::None) AttachLineNow(u);
}

[[gnu::noinline]] void ServiceLine(Uart8250& u);

// What happened on the serial side since we last looked: a byte into the
// empty receive buffer, a break, a change of carrier.
inline void Service(Uart8250& u) {
  if (u.attach != Attach::Attached) return;
  if (!u.rbrTaken && !u.holding && !u.rxWaiting && u.seenEvents == LineEventCount()) return;  // nothing new
  ServiceLine(u);
}

// The transmitter hands the byte in its holding register to the line when
// the line has room; until then the register stays full. The line's room is
// bounded by its flight limit and its stall limit (it is lost, and takes
// everything, once it has taken nothing for that long), so the register is
// never held without bound.
void Transmit(Uart8250& u) {
  if (!LineHasRoom(u.com)) {
    u.lsr &= uint8_t(~(LsrThrEmpty | LsrTxIdle));
    return;
  }
  LineQueueByte(u.com, u.thr);
  u.holding = false;
  u.threPending = true;
  u.lsr |= LsrThrEmpty | LsrTxIdle;
}

// Whether the receiver may take in a character now (and counts it taken).
bool ReceiverReady(Uart8250& u) {
  const uint64_t now = SteadyUs();
  const uint64_t earned = (now - u.rxAtUs) * FastestCharsPerSecond / 1000000u;
  if (earned > 0) {
    if (u.rxCredit + earned >= ReceiveBurst) {
      u.rxCredit = ReceiveBurst;
      u.rxAtUs = now;
    } else {
      u.rxCredit += uint32_t(earned);
      u.rxAtUs += earned * 1000000u / FastestCharsPerSecond;  // what is not yet worth a character is kept
    }
  }
  if (u.rxCredit == 0) return false;
  --u.rxCredit;
  return true;
}

void ServiceLine(Uart8250& u) {
  if (u.holding) Transmit(u);
  u.rbrTaken = false;
  u.seenEvents = LineEventCount();
  const size_t waiting = LineInputCount(u.com);
  if (!(u.lsr & LsrDataReady) && waiting > 0 && ReceiverReady(u)) {
    u.rbr = uint8_t(LineReadByte(u.com));
    u.lsr |= LsrDataReady;
    ++received;
    u.rxWaiting = waiting > 1;
  } else {
    u.rxWaiting = waiting > 0;
  }
  if (LineTakeBreak(u.com)) u.lsr |= LsrBreak;
  const bool cd = LineCarrier(u.com);
  if (cd != u.carrier) {
    u.carrier = cd;
    u.msrDeltas |= MsrDeltaCarrier;
  }
}

// The interrupt identification, highest priority first.
uint8_t Identify(const Uart8250& u) {
  if ((u.ier & IerLineStatus) && (u.lsr & LsrErrors)) return 0x06;
  if ((u.ier & IerReceived) && (u.lsr & LsrDataReady)) return 0x04;
  if ((u.ier & IerTransmit) && u.threPending) return 0x02;
  if ((u.ier & IerModem) && u.msrDeltas) return 0x00;
  return 0x01;
}

// The same question as Identify(u) != 0x01, asked after every access.
inline bool Requesting(const Uart8250& u) {
  if (!(u.mcr & McrOut2)) return false;
  return ((u.ier & IerLineStatus) && (u.lsr & LsrErrors)) || ((u.ier & IerReceived) && (u.lsr & LsrDataReady)) ||
         ((u.ier & IerTransmit) && u.threPending) || ((u.ier & IerModem) && u.msrDeltas);
}

// The request lines 0 to 7 as the UARTs drive them.
inline uint8_t RequestLevels() {
  uint8_t levels = 0;
  for (const Uart8250& u : uarts)
    if (Requesting(u)) levels |= uint8_t(1u << u.irq);
  return levels;
}

// The controller's choice: the highest-priority requesting, unmasked line
// with nothing of equal or higher priority in service.
inline int NextIrq() {
  const uint8_t levels = RequestLevels();
  if (!(levels & ~pic.imr)) return -1;
  for (int irq = 0; irq < 8; ++irq) {
    if (pic.isr & (1u << irq)) return -1;
    if (!(pic.imr & (1u << irq)) && (levels & (1u << irq))) return irq;
  }
  return -1;
}

// A handler that never clears its source could be entered again and again;
// a bounded number per point keeps a faulty driver from hanging us here.
constexpr int MaxDeliveriesPerPoint = 64;

[[gnu::noinline]] bool DeliverFrom(int irq) {
  bool delivered = false;
  for (int n = 0; n < MaxDeliveriesPerPoint && irq >= 0; ++n, irq = NextIrq()) {
    EnsureVectors();
    pic.isr |= uint8_t(1u << irq);
    interruptFlag = false;
    inHandler = true;
    try {
      vectors[8 + irq]();
    } catch (...) {  // a wait inside the handler ended the program
      pic.isr &= uint8_t(~(1u << irq));
      inHandler = false;
      interruptFlag = true;
      throw;
    }
    inHandler = false;  // the IRET
    interruptFlag = true;
    delivered = true;
  }
  return delivered;
}

inline bool Deliver() {
  if (!interruptFlag || inHandler) return false;
  const int irq = NextIrq();
  return irq >= 0 && DeliverFrom(irq);
}

void ServiceAll(bool pollLines) {
  for (Uart8250& u : uarts) {
    if (u.attach != Attach::Attached) continue;
    if (pollLines) LinePoll(u.com, true);
    Service(u);
  }
}

uint8_t UartIn(Uart8250& u, int reg) {
  switch (reg) {
    case 0:
      if (u.lcr & LcrDlab) return uint8_t(u.divisor);
      u.lsr &= uint8_t(~LsrDataReady);
      u.rbrTaken = true;
      return u.rbr;
    case 1: return (u.lcr & LcrDlab) ? uint8_t(u.divisor >> 8) : u.ier;
    case 2: {
      uint8_t id = Identify(u);
      if (id == 0x02) u.threPending = false;  // seen: reading IIR clears it
      if (u.fifo) {
        if (id == 0x04) id = 0x0C;  // a FIFO below its trigger level reports a character time-out
        id |= 0xC0;
      }
      return id;
    }
    case 3: return u.lcr;
    case 4: return u.mcr;
    case 5: {
      const uint8_t v = u.lsr;
      u.lsr &= uint8_t(~LsrErrors);
      return v;
    }
    case 6: {
      if (!inHandler && u.attach == Attach::Attached) {
        LinePoll(u.com);  // the program watching carrier: a good moment to look at the line
        Service(u);
      }
      const uint8_t v = uint8_t((u.carrier ? MsrCarrier | MsrDsr | MsrCts : 0) | u.msrDeltas);
      u.msrDeltas = 0;
      return v;
    }
    default: return u.scr;
  }
}

void UartOut(Uart8250& u, int reg, uint8_t v) {
  switch (reg) {
    case 0:
      if (u.lcr & LcrDlab) {
        u.divisor = uint16_t((u.divisor & 0xFF00) | v);
        return;
      }
      // The byte goes to the line's buffer when it has room, and the holding
      // register is empty again and says so; otherwise it stays there.
      if (u.attach != Attach::Attached) {
        u.threPending = true;
        return;
      }
      u.thr = v;
      u.holding = true;
      Transmit(u);
      return;
    case 1:
      if (u.lcr & LcrDlab) {
        u.divisor = uint16_t((u.divisor & 0x00FF) | (v << 8));
        return;
      }
      // Switching the transmitter interrupt on while the holding register is
      // empty raises it.
      if (!(u.ier & IerTransmit) && (v & IerTransmit) && !u.holding) u.threPending = true;
      u.ier = v & 0x0F;
      return;
    case 2: u.fifo = (v & 0x01) != 0; return;
    case 3: {
      const bool latchClosed = (u.lcr & LcrDlab) && !(v & LcrDlab);
      u.lcr = v;
      if (latchClosed && u.divisor != 0 && u.attach == Attach::Attached) LineSetSpeed(u.com, 115200L / u.divisor);
      return;
    }
    case 4: u.mcr = v & 0x1F; return;
    case 7: u.scr = v; return;
    default: return;  // LSR and MSR are read-only
  }
}

uint8_t PicIn(uint16_t port) {
  if (port == 0x21) return pic.imr;
  if (pic.readIsr) return pic.isr;
  return RequestLevels();
}

void PicOut(uint16_t port, uint8_t v) {
  if (port == 0x21) {
    pic.imr = v;
    return;
  }
  if ((v & 0xE0) == 0x20) {  // non-specific EOI: the highest-priority line in service
    for (int irq = 0; irq < 8; ++irq)
      if (pic.isr & (1u << irq)) {
        pic.isr &= uint8_t(~(1u << irq));
        break;
      }
  } else if ((v & 0xE0) == 0x60) {  // specific EOI
    pic.isr &= uint8_t(~(1u << (v & 7)));
  } else if ((v & 0x18) == 0x08) {  // OCW3: which register a read of 20h gives
    if (v & 0x02) pic.readIsr = (v & 0x01) != 0;
  }
}

void AfterAccess(Uart8250* u) {
  if (u) Service(*u);
  Deliver();
}

}  // namespace

uint8_t PortIn(uint16_t port) {
  uint8_t v = 0xFF;  // nothing answers: the bus floats high
  Uart8250* u = UartAt(port);
  if (u) {
    AttachLine(*u);
    Service(*u);
    v = UartIn(*u, port - u->base);
  } else if (port == 0x20 || port == 0x21) {
    v = PicIn(port);
  }
  AfterAccess(u);
  return v;
}

void PortOut(uint16_t port, uint8_t value) {
  Uart8250* u = UartAt(port);
  if (u) {
    AttachLine(*u);
    Service(*u);
    UartOut(*u, port - u->base, value);
  } else if (port == 0x20 || port == 0x21) {
    PicOut(port, value);
  }
  AfterAccess(u);
}

void DisableInterrupts() { interruptFlag = false; }

void EnableInterrupts() {
  if (inHandler) return;  // the handler runs to its IRET with the flag clear
  interruptFlag = true;
  Deliver();
}

bool InterruptsEnabled() { return interruptFlag; }

InterruptVector GetInterruptVector(uint8_t number) {
  EnsureVectors();
  return vectors[number];
}

void SetInterruptVector(uint8_t number, InterruptVector handler) {
  EnsureVectors();
  vectors[number] = handler ? handler : PcDefaultInterruptHandler;
}

void PcInterruptPoint() {
  if (!interruptFlag || inHandler) return;
  for (Uart8250& u : uarts) {
    if (u.attach != Attach::Attached) continue;
    LinePoll(u.com);
    Service(u);
  }
  Deliver();
}

namespace {

// Serves the UARTs and takes pending interrupts until no transmitter holds a
// byte its line has room for (a few rounds: each ends with the line full or
// the transmit ring empty).
void ServeWhileLinesTake() {
  for (int round = 0; round < 8; ++round) {
    ServiceAll(true);
    Deliver();
    bool more = false;
    for (Uart8250& u : uarts)
      if (u.attach == Attach::Attached && u.holding && LineHasRoom(u.com)) more = true;
    if (!more) return;
  }
}

// Adds to wake what lets the lines take what the UARTs still hold; true when
// a held byte can go right now (its line has room, or is gone).
bool WatchLines(BackgroundWake& wake) {
  bool ready = false;
  for (Uart8250& u : uarts) {
    if (u.attach != Attach::Attached) continue;
    LineWake w;
    if (LineOutputWake(u.com, u.holding, w)) {
      if (w.outFd >= 0) wake.watch(w.outFd, true);
      if (w.inFd >= 0) wake.watch(w.inFd, false);
      wake.within(w.waitMs);
    } else if (u.holding) {
      ready = true;
    }
  }
  return ready;
}

// While the program sleeps, the UARTs go on as a PC's would: what they hold
// goes out as their lines take it, and the handler is run for what that and
// the caller's bytes raise. Nothing happens while the program has
// interrupts disabled.
void PcBackground(BackgroundWake& wake) {
  if (!interruptFlag || inHandler) return;
  const uint64_t events = LineEventCount();
  const uint64_t taken = received;
  ServeWhileLinesTake();
  if (WatchLines(wake)) wake.within(0);
  for (const Uart8250& u : uarts)
    if (u.attach == Attach::Attached && u.rxWaiting) wake.within(ReceiveLookAgainMs);  // more for the receiver
  // Input, a break or the carrier: the program looks.
  if (LineEventCount() != events || received != taken) wake.news = true;
}

}  // namespace

void PcWaitForInterrupt() {
  if (inHandler) return;
  interruptFlag = true;  // the driver's waits run with interrupts enabled, as STI; HLT
  ProgramCheckTerminate();
  ServiceAll(true);
  if (Deliver()) return;
  BackgroundWake wake;
  if (WatchLines(wake)) return;  // a line has room now: the next look sends
  if (wake.watches.empty() && wake.withinMs < 0) {
    // Nothing on the lines can bring what the driver waits for (its
    // interrupt masked, say): a short sleep, and it looks again.
    Platform.idle(20);
  } else {
    // Until a line can take what a UART holds, or brings something; the
    // line's stall limit bounds it.
    std::vector<pollfd> fds;
    for (const BackgroundWake::Watch& w : wake.watches) fds.push_back({w.fd, short(w.write ? POLLOUT : POLLIN), 0});
    ProgramPoll(fds.data(), fds.size(), wake.withinMs);
  }
  ServiceAll(true);
  Deliver();
}

void PcReset() {
  for (int i = 0; i < 4; ++i) uarts[i] = PowerOnUarts[i];
  pic = Pic8259{};
  interruptFlag = true;
  inHandler = false;
  vectorsSet = false;
  EnsureVectors();
}

void PcDefaultInterruptHandler() {
  // As the BIOS does for a line nobody claimed: mask it and acknowledge.
  for (int irq = 0; irq < 8; ++irq)
    if (pic.isr & (1u << irq)) {
      pic.imr |= uint8_t(1u << irq);
      pic.isr &= uint8_t(~(1u << irq));
      break;
    }
}
