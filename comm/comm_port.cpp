#include "comm/comm_port.h"

#include "comm/fossil.h"
#include "comm/uart.h"
#include "platform/line/line.h"

CommPortState CommPort;

namespace {
bool fossilPortSelected = false;  // a FOSSIL port was chosen by an earlier CommOpen
bool Fossil() { return CommPort.driverKind == CommDriverKind::Fossil; }
uint8_t Port() { return uint8_t(CommPort.portNumber); }
}  // namespace

void CommInit() {
  CommPort = CommPortState{};
  fossilPortSelected = false;
}

void CommUseFossil() { CommPort.driverKind = CommDriverKind::Fossil; }
void CommUseInternal() { CommPort.driverKind = CommDriverKind::Internal; }

void CommOpen(uint16_t port) {
  CommPort.portNumber = port;
  if (Fossil()) {
    if (fossilPortSelected) FossilDeinit();
    FossilPortNumber = uint16_t(port - 1);
    fossilPortSelected = true;
    CommPort.openOk = FossilInit();
  } else {
    UartCloseAll();
    CommPort.openOk = UartOpen(Port(), CommPort.receiveRingSize, CommPort.transmitRingSize);
  }
}

bool CommOpenOk() { return CommPort.openOk; }

void CommSetBaud(uint32_t speed) {
  // The caller's speed goes to his line whole, whatever a speed code or a
  // divisor can say: a line standing in for his modem carries bytes at it.
  LineSetCallerSpeed(CommPort.portNumber, long(speed > 0x7FFFFFFF ? 0x7FFFFFFF : speed));
  if (Fossil())
    FossilSetBaud(speed);
  else
    UartSetParams(Port(), int32_t(speed > 0x7FFFFFFF ? 0x7FFFFFFF : speed), 8, 'N', 1);
}

void CommSendByte(uint8_t byte) {
  if (Fossil())
    FossilSendByte(byte);
  else
    UartWriteByte(Port(), byte);
}

uint8_t CommReceiveByte() { return Fossil() ? FossilReceiveByte() : UartReadByte(Port()); }

bool CommDataAvailable() { return Fossil() ? FossilDataAvailable() : UartRxCount(Port()) > 0; }

bool CommCarrierPresent() { return Fossil() ? FossilCarrier() : UartCarrier(Port()); }

void CommFlushOutput() {
  if (Fossil())
    FossilFlushOutput();
  else
    UartWaitSent(Port());
}

void CommPurgeOutput() {
  if (Fossil())
    FossilPurgeOutput();
  else
    UartPurge(Port(), 'O');
}

void CommClose() {
  if (Fossil())
    FossilDeinit();
  else
    UartCloseAll();
}
