#include "StopRequest.h"

#include "StopLookInterval.h"
#include "X11Window.h"

namespace
{
KeyboardConnection sKeyboard; // the render thread's
WatchedWindow sWatched;
StopLookInterval sLook;
} // namespace

void lookForStopFromNow()
{
    sLook.restart();
}

bool stopRequested()
{
    if (!sLook.due())
        return false;
    return closeRequestWaiting(sWatched) || sKeyboard.escapeHeld(sWatched.window);
}

void watchForStop(Ogre::RenderWindow* window)
{
    sWatched = watchedWindowOf(window);
}
