#include "Interrupt.h"

// See Interrupt.h: the GUI build installs no Ctrl-C handler.
void catchInterrupt(InterruptHandler) {}
void releaseInterrupt() {}
void passInterruptOn() {}
