#include "doorkit/session.h"

DoorSession Session;

void DoorSessionReset() { Session = DoorSession{}; }
