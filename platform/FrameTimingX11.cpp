#include "FrameTiming.h"

#include "X11Window.h"

#include <poll.h>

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

// A connection of our own that asks for the window's key events too: the
// X server gives each client that asks its own copy, so the input library
// still gets every one. This one only wakes the wait.
struct FrameWait::Watch
{
    Display* display = nullptr; // null: no display, plain sleeps
};

FrameWait::FrameWait(Ogre::RenderWindow* window) : mWatch(std::make_unique<Watch>())
{
    const WatchedWindow watched = watchedWindowOf(window);
    if (!watched.display || !watched.window)
        return;
    mWatch->display = XOpenDisplay(DisplayString(watched.display));
    if (!mWatch->display)
        return;
    XSelectInput(mWatch->display, watched.window, KeyPressMask | KeyReleaseMask);
    XFlush(mWatch->display);
}

FrameWait::~FrameWait()
{
    if (mWatch->display)
        XCloseDisplay(mWatch->display);
}

bool FrameWait::until(std::chrono::steady_clock::time_point when)
{
    Display* display = mWatch->display;
    if (!display)
    {
        std::this_thread::sleep_until(when);
        return false;
    }
    bool heard = false;
    while (XPending(display) > 0) // keys since the last wait: the frame before may have missed them
    {
        XEvent event;
        XNextEvent(display, &event);
        heard = true;
    }
    const auto left = when - std::chrono::steady_clock::now();
    if (heard || left <= left.zero())
        return heard;
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec timeout{time_t(nanoseconds / 1000000000), long(nanoseconds % 1000000000)};
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    // A signal (Ctrl-C) ends it early too.
    return ppoll(&connection, 1, &timeout, nullptr) > 0;
}
