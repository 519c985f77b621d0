#include "Pointer.h"

#include <OgreRenderWindow.h>
// After the engine: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>

#include <memory>

namespace
{
struct DisplayCloser
{
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// A connection of the caller's own: the engine's is read by the watchdog's
// thread as well, and a query needs no events from it.
Display* pointerDisplay()
{
    thread_local std::unique_ptr<Display, DisplayCloser> display{XOpenDisplay(nullptr)};
    return display.get();
}
} // namespace

bool pointerPosition(Ogre::RenderWindow* window, int& x, int& y)
{
    Display* display = pointerDisplay();
    Window id = 0;
    if (window)
        window->getCustomAttribute("WINDOW", &id);
    if (!display || !id)
        return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0;
    unsigned int buttons = 0;
    return XQueryPointer(display, id, &root, &child, &rootX, &rootY, &x, &y, &buttons) != False;
}

bool pointerOnDesktop(int& x, int& y)
{
    Display* display = pointerDisplay();
    if (!display)
        return false;
    Window root = 0, child = 0;
    int windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    return XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &windowX,
                         &windowY, &buttons) != False;
}

void movePointerOnDesktop(int x, int y)
{
    if (Display* display = pointerDisplay())
    {
        XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
        XFlush(display);
    }
}
