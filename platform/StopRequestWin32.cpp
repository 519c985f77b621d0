#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "StopKey.h"
#include "StopLookInterval.h"
#include "StopRequest.h"
#include "WindowsKeyboard.h"

namespace
{
StopLookInterval sLook;
}

// A close request reaches a Windows program as a message sent to its window
// procedure, and only pumping messages delivers it; it cannot be looked at
// and left, so only the keys are seen here.
void watchForStop(Ogre::RenderWindow*) {}

void lookForStopFromNow()
{
    sLook.restart();
}

bool stopRequested()
{
    if (!sLook.due())
        return false;
    if (interruptHeldForThisProcess())
    {
        noteStopKey();
        return true;
    }
    return escapeHeldForThisProcess();
}
