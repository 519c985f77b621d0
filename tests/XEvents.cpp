/*
 * Drives a window on the X server by two routes: key events go through the xdotool command, close
 * and resize requests over one Xlib connection opened on first use. A failed command or connection
 * throws.
 */
#include "XEvents.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <stdexcept>

namespace
{
void xdotool(const std::string& arguments)
{
    if (std::system(("xdotool " + arguments).c_str()) != 0)
        throw std::runtime_error("xdotool " + arguments + " failed");
}

void key(const char* action, unsigned long window, const std::string& keyName)
{
    // The key command names no window and reaches whichever has the focus, so --sync waits for the
    // focus change first.
    xdotool("windowfocus --sync " + std::to_string(window));
    xdotool(std::string(action) + " " + keyName);
}
} // namespace

namespace xevents
{
Display* display()
{
    // A failed open is kept as null, so later calls throw too without trying again.
    static Display* d = XOpenDisplay(nullptr);
    if (!d)
        throw std::runtime_error("the tests need DISPLAY to name their own Xvfb");
    return d;
}

void requestClose(unsigned long window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display(), window, False, NoEventMask, &event);
    // XSendEvent only queues the request; the flush sends it without waiting for the window to
    // react.
    XFlush(display());
}

void keyDown(unsigned long window, const std::string& keyName)
{
    key("keydown", window, keyName);
}

void keyUp(unsigned long window, const std::string& keyName)
{
    key("keyup", window, keyName);
}

void resize(unsigned long window, unsigned width, unsigned height)
{
    XResizeWindow(display(), window, width, height);
    XSync(display(), False);
}

void burst(unsigned long window, const std::string& keyNames)
{
    key("key --delay 0", window, keyNames);
}
} // namespace xevents
