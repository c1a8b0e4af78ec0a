// The port layer: the one way to the caller's line, over the FOSSIL driver or
// the internal UART driver.
#pragma once
#include <cstdint>

enum class CommDriverKind : uint8_t { Fossil = 0, Internal = 1 };

struct CommPortState {
  CommDriverKind driverKind = CommDriverKind::Internal;
  uint16_t portNumber = 1;
  bool openOk = false;
  uint16_t receiveRingSize = 2048;
  uint16_t transmitRingSize = 256;
};
extern CommPortState CommPort;

void CommInit();
void CommUseFossil();
void CommUseInternal();
void CommOpen(uint16_t port);
bool CommOpenOk();
void CommSetBaud(uint32_t speed);
void CommSendByte(uint8_t byte);
uint8_t CommReceiveByte();
bool CommDataAvailable();
bool CommCarrierPresent();
void CommFlushOutput();
void CommPurgeOutput();
void CommClose();
