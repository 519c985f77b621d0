#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "StopKey.h"
#include "StopLookInterval.h"
#include "StopRequest.h"
#include "WindowsKeyboard.h"

#include <OgreRenderWindow.h>

#include <atomic>

namespace
{
StopLookInterval sLook;
std::atomic<HWND> sWindow{nullptr}; // the render window, whose close requests count

// A close request for the window, waiting in the thread's queue, looked at
// and left there: the frame after the stopped line dispatches it and ends
// the program the usual way. It arrives as the system command SC_CLOSE
// (the window manager's request, the taskbar's Close), or still as the
// input that becomes one once dispatched: a click on the close button,
// Alt+F4. Looking lets Windows (and Wine, which reads the window system's
// events only when a thread looks at its queue) queue what has arrived;
// it also delivers messages other threads send to the window, as any look
// at the queue does.
bool closeRequestWaiting()
{
    if (!sWindow)
        return false;
    MSG message;
    if (PeekMessageW(&message, sWindow, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_NOREMOVE) &&
        (message.wParam & 0xFFF0) == SC_CLOSE)
        return true;
    if (PeekMessageW(&message, sWindow, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_NOREMOVE) &&
        message.wParam == HTCLOSE)
        return true;
    return PeekMessageW(&message, sWindow, WM_SYSKEYDOWN, WM_SYSKEYDOWN, PM_NOREMOVE) &&
           message.wParam == VK_F4;
}

bool stopKeys()
{
    if (interruptHeldForThisProcess() || interruptPressedForThisProcess())
    {
        noteStopKey();
        return true;
    }
    return escapeHeldForThisProcess();
}
} // namespace

void watchForStop(Ogre::RenderWindow* window)
{
    HWND handle = nullptr;
    if (window)
        window->getCustomAttribute("WINDOW", &handle);
    sWindow = handle;
}

bool escapeHeldNow()
{
    return escapeHeldForThisProcess();
}

bool windowDestroyed()
{
    return false;
}

// The keys are read on the stop watcher's thread: Escape and Ctrl+C held
// from the system's key state, a Ctrl+C however short from the key events
// themselves (WindowsKeyboard.h).
bool stopRequested()
{
    return stopKeys();
}

void forgetStopKeys()
{
    interruptPressedForThisProcess();
}

// The close request waits in the queue of the window's own thread, which
// only that thread can look at. Under Wine the keys too reach the system
// only as that thread looks at its queue: Wine reads the window system's
// events on the connection of the thread that made the window, so while
// the thread runs a line nobody sees a key go by, the key hook included.
// So the stop watcher has the running line look now and then.
bool stopSeenOnlyOnTheLuaThread()
{
    return true;
}

void lookForStopFromNow()
{
    sLook.restart();
}

bool stopRequestedHere()
{
    if (!sLook.due())
        return false;
    return closeRequestWaiting() || stopKeys();
}
