#include "StopRequest.h"

#include <OgreRenderWindow.h>
// After the engine: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace
{
// The keyboard is read on a connection of our own, so that nothing the
// engine or the input library is about to read changes hands.
class KeyboardConnection
{
public:
    KeyboardConnection() = default;
    KeyboardConnection(const KeyboardConnection&) = delete;
    KeyboardConnection& operator=(const KeyboardConnection&) = delete;
    ~KeyboardConnection()
    {
        if (mDisplay)
            XCloseDisplay(mDisplay);
    }

    // Null when there is no display to talk to.
    Display* display()
    {
        if (!mOpened)
        {
            mOpened = true;
            mDisplay = XOpenDisplay(nullptr);
            if (mDisplay)
                mEscape = XKeysymToKeycode(mDisplay, XK_Escape);
        }
        return mDisplay;
    }
    KeyCode escape() const { return mEscape; }

private:
    Display* mDisplay = nullptr;
    bool mOpened = false;
    KeyCode mEscape = 0; // 0: the keyboard has no Escape
};

KeyboardConnection sKeyboard;

// The render window, on the engine's connection, where its events queue.
Display* sWindowDisplay = nullptr;
Window sWindow = 0;     // 0: no window is watched
Atom sDeleteWindow = 0; // the window manager's close request; 0: never advertised

bool ownsKeyboard(Display* d)
{
    if (!sWindow)
        return true;
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(d, &focus, &revertTo);
    if (focus == sWindow)
        return true;
    if (focus != PointerRoot && focus != DefaultRootWindow(d))
        return false; // another program's window has the keyboard
    // Keys go to the window under the pointer.
    Window root = 0, child = 0;
    int x, y, wx, wy;
    unsigned mask;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
    return child == sWindow;
}

bool escapeHeld()
{
    Display* d = sKeyboard.display();
    const KeyCode code = sKeyboard.escape();
    if (!d || !code)
        return false;
    char keys[32];
    XQueryKeymap(d, keys);
    return (keys[code / 8] & (1 << (code % 8))) && ownsKeyboard(d);
}

// Looks at every queued event and takes none.
Bool noteCloseRequest(Display*, XEvent* event, XPointer seen)
{
    if (event->type == ClientMessage && event->xclient.window == sWindow &&
        event->xclient.format == 32 && Atom(event->xclient.data.l[0]) == sDeleteWindow)
        *reinterpret_cast<bool*>(seen) = true;
    return False;
}

bool closeRequested()
{
    if (!sWindowDisplay || !sWindow || !sDeleteWindow)
        return false;
    bool seen = false;
    XEvent unused;
    // Reads what has arrived into the queue and leaves all of it there.
    XCheckIfEvent(sWindowDisplay, &unused, noteCloseRequest, reinterpret_cast<XPointer>(&seen));
    return seen;
}
} // namespace

bool stopRequested()
{
    return closeRequested() || escapeHeld();
}

void watchForStop(Ogre::RenderWindow* window)
{
    sWindowDisplay = nullptr;
    sWindow = 0;
    sDeleteWindow = 0;
    if (!window)
        return;
    Display* display = nullptr;
    Window id = 0;
    window->getCustomAttribute("XDISPLAY", &display);
    window->getCustomAttribute("WINDOW", &id);
    if (!display)
        return;
    sWindowDisplay = display;
    sWindow = id;
    sDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", True);
}
