// The FOSSIL calls, each one interrupt 14h call.
#pragma once
#include <cstdint>

extern uint16_t FossilPortNumber;

uint8_t FossilSpeedCode(uint32_t speed);
void FossilSetBaud(uint32_t speed);
void FossilSendByte(uint8_t byte);
uint8_t FossilReceiveByte();
bool FossilDataAvailable();
bool FossilCarrier();
bool FossilInit();
void FossilDeinit();
void FossilFlushOutput();
void FossilPurgeOutput();
