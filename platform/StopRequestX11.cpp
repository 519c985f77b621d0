#include "StopRequest.h"

#include "StopKey.h"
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
    if (closeRequestWaiting(sWatched) || windowDestroyed())
        return true;
    const KeyboardConnection::StopKeys keys = sKeyboard.held(sWatched.window);
    if (keys.interrupt)
        noteStopKey();
    return keys.escape || keys.interrupt;
}

void watchForStop(Ogre::RenderWindow* window)
{
    sWatched = watchedWindowOf(window);
    if (sWatched.window) // kept after the window is let go: its teardown may still hear of it
        expectWindowDestroyed(sWatched.window);
}

bool windowDestroyed()
{
    return destroyedWindowSeen(sWatched);
}
