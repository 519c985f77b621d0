#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "StopRequest.h"

// A close request reaches a Windows program as a message sent to its window
// procedure, and only pumping messages delivers it; it cannot be looked at
// and left, so only Escape is seen here.
void watchForStop(Ogre::RenderWindow*) {}

bool stopRequested()
{
    if (!(GetAsyncKeyState(VK_ESCAPE) & 0x8000))
        return false;
    DWORD process = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &process);
    return process == GetCurrentProcessId(); // Escape pressed for another program is not ours
}
