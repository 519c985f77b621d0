#pragma once

// Inside the platform layer only: what the stop guard and the watchdog both
// ask the X server, without taking any event from any queue.
#include <X11/Xlib.h>

namespace Ogre
{
class RenderWindow;
}

// The render window on the engine's own connection, where its events queue.
struct WatchedWindow
{
    Display* display = nullptr; // the engine's; null: no window is watched
    Window window = 0;
    Atom deleteWindow = 0; // the window manager's close request; 0: never advertised
};
WatchedWindow watchedWindowOf(Ogre::RenderWindow* window); // none for null

// A connection of the caller's own for reading the keyboard, so that
// nothing the engine or the input library is about to read changes hands.
// Opened at first use; each thread that asks keeps its own.
class KeyboardConnection
{
public:
    KeyboardConnection() = default;
    KeyboardConnection(const KeyboardConnection&) = delete;
    KeyboardConnection& operator=(const KeyboardConnection&) = delete;
    ~KeyboardConnection();

    // The keys that stop the program's work, held while the window has the
    // keyboard (with no window, wherever the focus is); none when there is
    // no display. One round trip.
    struct StopKeys
    {
        bool escape = false;
        bool interrupt = false; // Ctrl+C: either Control with C
    };
    StopKeys held(Window window);
    bool escapeHeld(Window window) { return held(window).escape; }

    // Ctrl+C pressed since the last call, however briefly (down and up
    // between two looks): the key presses themselves, read as raw input
    // events of the input extension on this connection alone, which takes
    // nothing from what other clients (the input library) are sent. With
    // no window, wherever the focus is; otherwise while it has the
    // keyboard. The first call starts listening.
    bool interruptPressed(Window window);

private:
    Display* display();
    bool listen();

    Display* mDisplay = nullptr;
    bool mOpened = false;
    KeyCode mEscape = 0; // 0: the keyboard has no such key
    KeyCode mLeftControl = 0;
    KeyCode mRightControl = 0;
    KeyCode mC = 0;
    int mInputOpcode = -1;     // the input extension's, once listening; -2: it is not there
    bool mControlDown = false; // as the raw events tell it
};

// A close request waiting in the window's queue, looked at and left there.
bool closeRequestWaiting(const WatchedWindow& watched);

// Another client may destroy the window at any time. Once it has, every
// request about it fails, and Xlib's own error handler would end the
// process (status 1): the handler this installs (once) takes the errors
// about this window as the news that it is gone, and hands every other
// error to the handler before it. 0 for none.
void expectWindowDestroyed(Window window);
// The window was destroyed: its DestroyNotify waits in the queue (looked
// at and left there), or a request about it failed so.
bool destroyedWindowSeen(const WatchedWindow& watched);
