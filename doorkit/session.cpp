/*
 * Holds the single session record and resets it with the caller's screen.
 */
#include "doorkit/session.h"

#include "doorkit/caller_screen.h"

DoorSession Session;

void DoorSessionReset() {
  Session = DoorSession{};
  CallerScreenReset();
}
