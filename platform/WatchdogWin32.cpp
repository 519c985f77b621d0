#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "WatchdogSenses.h"
#include "WindowsKeyboard.h"

#include <cstdio>
#include <cstdlib>

// A click on the close button reaches a Windows program as input for the
// window's own thread, turned into a close request only when that thread
// pumps its messages; no other thread can see it waiting. So only Escape
// is seen here. Windows itself offers to end a program whose window does
// not answer its close button ("Close the program").
struct Watchdog::Senses::Parts
{
};

Watchdog::Senses::Senses(Ogre::RenderWindow*) : mParts(std::make_unique<Parts>()) {}

Watchdog::Senses::~Senses() = default;

bool Watchdog::Senses::escapeHeld()
{
    return escapeHeldForThisProcess();
}

bool Watchdog::Senses::closeRequested()
{
    return false;
}

void endNotResponding()
{
    std::fputs("not responding: ended without teardown\n", stderr);
    std::fflush(stderr);
    std::_Exit(0);
}
