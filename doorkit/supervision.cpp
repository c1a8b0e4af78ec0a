// Until supervision lands, the key wait only takes keys: no status line, no
// hot keys, carrier lost ends the door.
#include "doorkit/supervision.h"

#include "comm/comm_port.h"
#include "doorkit/door_io.h"
#include "doorkit/session.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/process.h"

void CarrierLost() {
  ConsoleWriteLn();
  ConsoleWriteLn("Carrier Dropped, returning to BBS.");
  ProgramEnd(0);
}

uint8_t WaitForKey() {
  Session.LastKeyRemote = false;
  for (;;) {
    if (!Session.LocalMode && !CommCarrierPresent()) CarrierLost();
    uint8_t byte = 0;
    if (!Session.LocalMode && PollRemote(byte) && byte != 0) {
      Session.LastKeyRemote = true;
      return byte;
    }
    if (KeyboardKeyPressed()) {
      uint8_t k = KeyboardReadKey();
      if (k == 0 && KeyboardKeyPressed()) k = KeyboardReadKey();
      if (k != 0) return k;
    }
    if (Session.LocalMode && KeyboardEnded()) CarrierLost();
    Platform.idle(1000);
  }
}

void UpdateStatusLine() {}
void InstallHotKeys() {}
void DispatchHotKey(uint8_t&) {}
void SysopChat() {}
void DropToDos() {}
void DropToShell() {}
void HotKeyHelp() {}
