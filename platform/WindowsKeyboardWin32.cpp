#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "WindowsKeyboard.h"

bool escapeHeldForThisProcess()
{
    if (!(GetAsyncKeyState(VK_ESCAPE) & 0x8000))
        return false;
    DWORD process = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &process);
    return process == GetCurrentProcessId();
}
