// The supervised key wait: carrier, time limit, status line, sysop hot keys.
#pragma once
#include <cstdint>

uint8_t WaitForKey();
// The same wait, given up when the steady clock (TimeOfDay::steadyMs)
// reaches deadlineMs: 0 then. NoKeyDeadline waits as WaitForKey does.
constexpr uint64_t NoKeyDeadline = UINT64_MAX;
uint8_t WaitForKeyUntil(uint64_t deadlineMs);
// The inactivity watch (INACTIVITY) hears of every key DoorReadKey gives the
// program: any takes an idle warning down before the program draws again,
// and one that counts (someone at the keyboard) starts the idle stretch
// again. The sysop's keys count in the wait itself.
void InactivityKeyDelivered(bool counts);
void UpdateStatusLine();
// Runs the hot key of the session's table that an ALT key's scan code
// names (hot_keys.h installs the kit's own); 0 then.
void DispatchHotKey(uint8_t& scanCode);
// Ends the door after the caller's carrier was found lost.
[[noreturn]] void CarrierLost();
// The caller has gone: his carrier dropped, or a local door's keyboard ended.
bool CallerGone();
// What every key wait watches, for a call that does not wait (output, a look
// for a key): a caller who has gone, his time run out (with the status line
// on) or a signal to end ends the door here as it would in the wait.
void WatchWithoutWaiting();
