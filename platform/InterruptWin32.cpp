#include "Interrupt.h"

// See Interrupt.h: the GUI build installs no Ctrl-C handler.
void catchInterrupt(InterruptHandler) {}
void releaseInterrupt() {}
void passInterruptOn() {}

std::thread threadWithoutInterrupt(std::function<void()> body)
{
    return std::thread(std::move(body));
}

void keepInterruptFromNewThreads() {}

void takeInterruptOnThisThread() {}
