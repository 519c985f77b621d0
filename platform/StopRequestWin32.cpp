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

// Wine reads the keyboard through the X connection of the thread that
// asks, and sees no key change while the thread that runs Lua is stuck:
// on Windows everything is looked at from that thread, by the line's count
// hook. A line starts by reading the keys' "pressed since" bits, so that a
// press from before it is not taken for a stop.
void lookForStopFromNow()
{
    sLook.restart();
    interruptPressedForThisProcess();
}

bool stopRequested()
{
    return false;
}

void forgetStopKeys() {}

bool stopSeenOnlyOnTheLuaThread()
{
    return true;
}

bool stopRequestedHere()
{
    if (!sLook.due())
        return false;
    if (interruptHeldForThisProcess() || interruptPressedForThisProcess())
    {
        noteStopKey();
        return true;
    }
    return escapeHeldForThisProcess() || closeRequestWaiting();
}
