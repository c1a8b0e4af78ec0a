#include "doorkit/session.h"

DoorSession Session;

void DoorSessionReset() {
  Session = DoorSession{};
  Session.ProgramName = "Your Door Name";
}
