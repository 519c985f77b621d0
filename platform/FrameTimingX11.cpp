#include "FrameTiming.h"

#include "X11Window.h"

#include <thread>
// After the engine's headers (in X11Window.h): Xlib's macros clash with its names.
#include <X11/extensions/Xrandr.h>

double displayRefreshRate(Ogre::RenderWindow* window)
{
    const WatchedWindow watched = watchedWindowOf(window);
    if (!watched.display)
        return 0;
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(watched.display, &eventBase, &errorBase))
        return 0;
    XRRScreenConfiguration* screen =
        XRRGetScreenInfo(watched.display, DefaultRootWindow(watched.display));
    if (!screen)
        return 0;
    const short rate = XRRConfigCurrentRate(screen);
    XRRFreeScreenConfigInfo(screen);
    return rate > 0 ? rate : 0;
}

// A plain sleep. A connection of our own that listened for the window's
// keys, to end the wait at a key, kept the input library's own connection
// from hearing them now and then: the render loop reads the keyboard
// through the input library between short waits instead.
struct FrameWait::Watch
{
};

FrameWait::FrameWait(Ogre::RenderWindow* /*window*/) {}

FrameWait::~FrameWait() = default;

bool FrameWait::until(std::chrono::steady_clock::time_point when)
{
    std::this_thread::sleep_until(when); // nanosleep: well within a millisecond here
    return false;
}

std::chrono::milliseconds FrameWait::inputLook()
{
    return std::chrono::milliseconds(2);
}
