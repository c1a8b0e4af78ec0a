// Input from whichever side types first: the caller's escape sequences
// decoded into the PC's keys, the More prompt's wait.
#include "doorkit/door_input.h"

#include "comm/comm_port.h"
#include "doorkit/door_io.h"
#include "doorkit/session.h"
#include "doorkit/supervision.h"
#include "doorkit/utf8_probe.h"
#include "platform/platform.h"
#include "platform/terminal/console.h"
#include "platform/terminal/keyboard.h"

bool DoorKeyPressed() {
  if (!Session.LocalMode && (DoorHeldCallerKeyWaiting() || CommDataAvailable())) return true;
  return KeyboardKeyPressed();
}

namespace {
constexpr uint8_t Xon = 17;
constexpr uint8_t Xoff = 19;
}  // namespace

uint8_t DoorReadKey() { return DoorReadKeyUntil(NoKeyDeadline); }

uint8_t DoorReadKeyUntil(uint64_t deadlineMs) {
  Session.LineCount = 1;
  for (;;) {
    uint8_t candidate;
    bool remote;            // the key came from the caller's line
    bool arrow = false;     // translated from an arrow-key sequence
    if (Session.HeldKey != 0) {
      candidate = Session.HeldKey;
      Session.HeldKey = 0;
      remote = Session.LastKeyRemote;  // the side the held key came from
    } else {
      uint8_t k = WaitForKeyUntil(deadlineMs);
      if (k == 0) return 0;  // the deadline passed
      remote = Session.LastKeyRemote;
      if (k == 14) k = 1;  // Ctrl-N never reaches the program
      Platform.delay(20);  // lets the rest of an escape sequence arrive
      if (k == 27 && DoorKeyPressed()) {
        const uint8_t k2 = WaitForKey();
        if (k2 == '[') {
          uint8_t k3 = WaitForKey();
          if (k3 >= '1' && k3 <= '9' && DoorKeyPressed()) k3 = WaitForKey();
          arrow = true;
          switch (k3) {
            case 'A': candidate = 5; break;   // up: Ctrl-E
            case 'B': candidate = 24; break;  // down: Ctrl-X
            case 'C': candidate = 4; break;   // right: Ctrl-D
            case 'D': candidate = 19; break;  // left: Ctrl-S
            default: candidate = 0; break;    // the whole sequence is dropped
          }
        } else {
          candidate = 27;
          Session.HeldKey = k2;
        }
      } else {
        candidate = k;
      }
    }
    if (candidate != 0 && candidate != 1) {
      // XON and XOFF straight from the caller's line reach the program as
      // any byte does, but terminals send them on their own: they are no
      // sign of someone at the keyboard.
      InactivityKeyDelivered(!remote || arrow || (candidate != Xon && candidate != Xoff));
      return candidate;
    }
  }
}

void ShowMorePrompt() {
  DoorWrite("<More>");
  DoorReadKey();
  DoorWrite("\b\b\b\b\b\b");
  const ConsoleWritingAs copy(ConsoleText::CallerCopy);
  ConsoleWrite("      \b\b\b\b\b\b");
}
