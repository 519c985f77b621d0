#include "StopRequest.h"

#include "StopKey.h"
#include "X11Window.h"

#include <mutex>

namespace
{
// The stop watcher's thread reads the window; the render thread changes it.
std::mutex sMutex;
KeyboardConnection sKeyboard;       // the stop watcher's
KeyboardConnection sRenderKeyboard; // the render thread's
WatchedWindow sWatched;
} // namespace

bool stopRequested()
{
    std::lock_guard<std::mutex> lock(sMutex);
    if (closeRequestWaiting(sWatched) || destroyedWindowSeen(sWatched))
        return true;
    const bool pressed = sKeyboard.interruptPressed(sWatched.window); // however briefly
    const KeyboardConnection::StopKeys keys = sKeyboard.held(sWatched.window);
    if (keys.interrupt || pressed)
        noteStopKey();
    return keys.escape || keys.interrupt || pressed;
}

void forgetStopKeys()
{
    std::lock_guard<std::mutex> lock(sMutex);
    sKeyboard.interruptPressed(sWatched.window);
}

// Everything is seen from the stop watcher's thread.
bool stopSeenOnlyOnTheLuaThread()
{
    return false;
}

void lookForStopFromNow() {}

bool stopRequestedHere()
{
    return false;
}

void watchForStop(Ogre::RenderWindow* window)
{
    std::lock_guard<std::mutex> lock(sMutex);
    sWatched = watchedWindowOf(window);
    if (sWatched.window) // kept after the window is let go: its teardown may still hear of it
        expectWindowDestroyed(sWatched.window);
}

bool escapeHeldNow()
{
    Window window = 0;
    {
        std::lock_guard<std::mutex> lock(sMutex);
        window = sWatched.window;
    }
    return sRenderKeyboard.escapeHeld(window);
}

bool windowDestroyed()
{
    std::lock_guard<std::mutex> lock(sMutex);
    return destroyedWindowSeen(sWatched);
}
