// Until the emulated UART lands, the internal driver refuses every port, so
// a door set to INTERNAL runs as if its port had not opened.
#include "comm/uart.h"

void UartInit() {}
bool UartOpen(uint8_t, uint16_t, uint16_t) { return false; }
void UartSetParams(uint8_t, int32_t, uint8_t, char, uint8_t) {}
void UartClose(uint8_t) {}
void UartCloseAll() {}
void UartPurge(uint8_t, char) {}
uint16_t UartRxCount(uint8_t) { return 0; }
void UartWaitSent(uint8_t) {}
uint8_t UartReadByte(uint8_t) { return 0; }
void UartWriteByte(uint8_t, uint8_t) {}
bool UartCarrier(uint8_t) { return false; }
