// Until the caller's line lands, no FOSSIL driver is loaded: the interrupt
// returns the registers as they were, so initialisation is not confirmed.
#include "platform/fossil_driver.h"

void FossilDriverInterrupt(Registers&) {}
