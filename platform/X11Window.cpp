/*
 * Answers three questions about the render window: whether a stop key is held or was pressed,
 * whether a close request waits, and whether the window is gone. Window events are searched on the
 * engine's connection by predicates that refuse every event, so the queue keeps them all. Keys are
 * read on a KeyboardConnection's own display, whose queue interruptPressed empties. News of
 * destruction comes from the queue or from the X error handler, and both set sDestroyed. The
 * handler recognises only the window last given to expectWindowDestroyed, so that call must come
 * before the errors it is to catch.
 */
#include "X11Window.h"

#include <OgreRenderWindow.h>
// After the engine: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xproto.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <atomic>

WatchedWindow watchedWindowOf(Ogre::RenderWindow* window)
{
    WatchedWindow watched;
    if (!window)
        return watched;
    Display* display = nullptr;
    Window id = 0;
    window->getCustomAttribute("XDISPLAY", &display);
    window->getCustomAttribute("WINDOW", &id);
    if (!display)
        return watched;
    watched.display = display;
    watched.window = id;
    // True asks only for an atom that already exists; otherwise this is 0 and closeRequestWaiting
    // answers false without a search.
    watched.deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", True);
    return watched;
}

KeyboardConnection::~KeyboardConnection()
{
    if (mDisplay)
        XCloseDisplay(mDisplay);
}

Display* KeyboardConnection::display()
{
    if (!mOpened)
    {
        // Set before the attempt, so a display that fails to open is not tried again and later
        // calls return null.
        mOpened = true;
        mDisplay = XOpenDisplay(nullptr);
        if (mDisplay)
        {
            mEscape = XKeysymToKeycode(mDisplay, XK_Escape);
            mLeftControl = XKeysymToKeycode(mDisplay, XK_Control_L);
            mRightControl = XKeysymToKeycode(mDisplay, XK_Control_R);
            mC = XKeysymToKeycode(mDisplay, XK_c);
        }
    }
    return mDisplay;
}

namespace
{
bool ownsKeyboard(Display* d, Window window)
{
    if (!window)
        return true;
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus(d, &focus, &revertTo);
    if (focus == window)
        return true;
    // With the focus on PointerRoot or the root window, the pointer decides below. Any other
    // focus, including none at all, is not ours.
    if (focus != PointerRoot && focus != DefaultRootWindow(d))
        return false; // another program's window has the keyboard
    // Keys go to the window under the pointer.
    Window root = 0, child = 0;
    int x, y, wx, wy;
    unsigned mask;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
    return child == window;
}

// The window another client may destroy, and whether it has; written by
// the render thread and by Xlib's error handler on whichever thread made
// the failing request.
std::atomic<Window> sExpected{0};
std::atomic<bool> sDestroyed{false};
XErrorHandler sPreviousHandler = nullptr;

int onXError(Display* display, XErrorEvent* error)
{
    const Window expected = sExpected;
    // Until the window is known to be gone, only the two errors that mean a missing window count;
    // afterwards every error about its id is swallowed.
    if (expected && error->resourceid == expected &&
        (sDestroyed || error->error_code == BadWindow || error->error_code == BadDrawable))
    {
        sDestroyed = true;
        return 0;
    }
    return sPreviousHandler ? sPreviousHandler(display, error) : 0;
}

// Looks at every queued event and takes none.
Bool noteCloseRequest(Display*, XEvent* event, XPointer watchedPointer)
{
    auto* watched = reinterpret_cast<WatchedWindow*>(watchedPointer);
    if (event->type == ClientMessage && event->xclient.window == watched->window &&
        event->xclient.format == 32 && Atom(event->xclient.data.l[0]) == watched->deleteWindow)
        watched->deleteWindow = 0; // seen: the copy says so
    // False makes XCheckIfEvent go on to the next event and remove nothing.
    return False;
}

Bool noteDestroyed(Display*, XEvent* event, XPointer windowPointer)
{
    const Window window = *reinterpret_cast<Window*>(windowPointer);
    if (event->type == DestroyNotify && event->xdestroywindow.window == window)
        sDestroyed = true;
    return False;
}

bool down(const char (&keys)[32], KeyCode key)
{
    // The keymap holds one bit per key code: code 54 is bit 6 of byte 6. Code 0 means the keyboard
    // lacks the key.
    return key != 0 && (keys[key / 8] & (1 << (key % 8)));
}
} // namespace

KeyboardConnection::StopKeys KeyboardConnection::held(Window window)
{
    StopKeys stop;
    Display* d = display();
    if (!d)
        return stop;
    char keys[32];
    XQueryKeymap(d, keys);
    stop.escape = down(keys, mEscape);
    stop.interrupt = down(keys, mC) && (down(keys, mLeftControl) || down(keys, mRightControl));
    // The focus is asked for only when a stop key is down, which spares the usual call further
    // requests.
    if ((stop.escape || stop.interrupt) && !ownsKeyboard(d, window))
        stop = StopKeys();
    return stop;
}

bool closeRequestWaiting(const WatchedWindow& watched)
{
    if (!watched.display || !watched.window || !watched.deleteWindow)
        return false;
    // The predicate reports by zeroing deleteWindow in this copy; the check above made sure it was
    // not 0 to begin with.
    WatchedWindow seen = watched;
    XEvent unused;
    // Reads what has arrived into the queue and leaves all of it there.
    XCheckIfEvent(watched.display, &unused, noteCloseRequest, reinterpret_cast<XPointer>(&seen));
    return seen.deleteWindow == 0;
}

void expectWindowDestroyed(Window window)
{
    // Installed once only: a second time, onXError would be saved as its own predecessor and call
    // itself without end.
    static const bool installed = []
    {
        sPreviousHandler = XSetErrorHandler(onXError);
        return true;
    }();
    (void)installed;
    sExpected = window;
}

bool destroyedWindowSeen(const WatchedWindow& watched)
{
    if (sDestroyed)
        return true;
    if (!watched.display || !watched.window)
        return false;
    Window window = watched.window;
    XEvent unused;
    XCheckIfEvent(watched.display, &unused, noteDestroyed, reinterpret_cast<XPointer>(&window));
    return sDestroyed;
}

bool KeyboardConnection::listen()
{
    if (mInputOpcode != -1)
        return mInputOpcode >= 0;
    // Assume failure first, so that each early return below is remembered and not tried again.
    mInputOpcode = -2;
    Display* d = display();
    int event = 0, error = 0, opcode = 0;
    if (!d || !XQueryExtension(d, "XInputExtension", &opcode, &event, &error))
        return false;
    int major = 2, minor = 0;
    if (XIQueryVersion(d, &major, &minor) != Success)
        return false;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    // The selection reaches the server before the keymap is read, so a Control press after that
    // snapshot still arrives as an event.
    XSync(d, False);
    char keys[32];
    XQueryKeymap(d, keys); // Control may be down already
    mControlDown = down(keys, mLeftControl) || down(keys, mRightControl);
    mInputOpcode = opcode;
    return true;
}

bool KeyboardConnection::interruptPressed(Window window)
{
    if (!listen())
        return false;
    Display* d = display();
    bool pressed = false;
    // Events are taken in order, so Control down, C down and both up again within one pass still
    // count as a press.
    while (XPending(d) > 0)
    {
        XEvent event;
        XNextEvent(d, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != mInputOpcode ||
            !XGetEventData(d, cookie))
            continue;
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        const KeyCode key = KeyCode(raw->detail);
        const bool press = cookie->evtype == XI_RawKeyPress;
        if (key != 0 && (key == mLeftControl || key == mRightControl))
            mControlDown = press;
        else if (press && key != 0 && key == mC && mControlDown)
            pressed = true;
        XFreeEventData(d, cookie);
    }
    // The focus is checked now, not when the key went down; a press that fails the check is lost,
    // its event being already taken.
    return pressed && ownsKeyboard(d, window);
}
