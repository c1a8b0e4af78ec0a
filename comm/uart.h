// The internal interrupt-driven driver for 8250-family UARTs, over the PC
// services of platform/pc/pc_io.h.
#pragma once
#include <cstdint>

void UartInit();
bool UartOpen(uint8_t port, uint16_t receiveSize, uint16_t transmitSize);
void UartSetParams(uint8_t port, int32_t speed, uint8_t dataBits, char parity, uint8_t stopBits);
void UartClose(uint8_t port);
void UartCloseAll();
void UartPurge(uint8_t port, char which);
uint16_t UartRxCount(uint8_t port);
void UartWaitSent(uint8_t port);
uint8_t UartReadByte(uint8_t port);
void UartWriteByte(uint8_t port, uint8_t byte);
bool UartCarrier(uint8_t port);
// Installed on the vectors of interrupt request lines 3 and 4 while a port
// using the line is open; serves every open port, then acknowledges.
void UartInterruptHandler();
