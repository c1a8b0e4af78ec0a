// The PC the internal UART driver programs: 8-bit I/O ports, the interrupt
// flag, the interrupt vectors, an 8259 interrupt controller at ports 20h/21h
// and 8250 UARTs at 3F8h (COM1, IRQ 4), 2F8h (COM2, IRQ 3), 3E8h (COM3,
// IRQ 4) and 2E8h (COM4, IRQ 3). Each UART's serial side is the Linux
// connection of its COM port (platform/line/line.h), taken up at the first access
// to one of its registers.
//
// Everything runs in the program's one thread. An interrupt is delivered only
// while the interrupt flag is set: when interrupts are enabled, after a port
// access made with them enabled, at PcInterruptPoint / PcWaitForInterrupt,
// and while the program sleeps (Platform.delay and idle run the machine in
// the background, so what a UART holds goes out during a pause, as it would
// on a PC).
// The handler runs with the flag clear and it is set again when the handler
// returns, as an IRET does. So the driver's logic runs exactly as on a PC and
// its tests are deterministic.
#pragma once
#include <cstdint>

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

void DisableInterrupts();
void EnableInterrupts();
bool InterruptsEnabled();

using InterruptVector = void (*)();
InterruptVector GetInterruptVector(uint8_t number);
void SetInterruptVector(uint8_t number, InterruptVector handler);

// A moment at which a pending interrupt may come in, as between any two
// instructions of a real PC; the serial lines are looked at (cheaply).
void PcInterruptPoint();
// A driver's wait, with interrupts enabled: looks at the serial lines, takes
// pending interrupts, and when none came sleeps until a line can take what a
// UART holds or brings something. A line that takes nothing for its stall
// limit is lost (and then takes everything), and a signal asking the program
// to end ends it here, so no wait of the driver lasts without bound.
void PcWaitForInterrupt();

// The machine as at power-on: UARTs with nothing attached, the controller
// with lines 3, 4, 5 and 7 masked, every vector at the BIOS's default
// handler (which acknowledges and masks an unexpected line).
void PcReset();
void PcDefaultInterruptHandler();
