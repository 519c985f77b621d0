#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "WindowsKeyboard.h"

namespace
{
bool down(int key)
{
    return GetAsyncKeyState(key) & 0x8000;
}

bool oursInFront()
{
    DWORD process = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &process);
    return process == GetCurrentProcessId();
}
} // namespace

bool escapeHeldForThisProcess()
{
    return down(VK_ESCAPE) && oursInFront();
}

bool interruptHeldForThisProcess()
{
    return down(VK_CONTROL) && down('C') && oursInFront();
}

bool interruptPressedForThisProcess()
{
    const bool control = GetAsyncKeyState(VK_CONTROL) & 0x8001;
    const bool c = GetAsyncKeyState('C') & 0x0001;
    return control && c && oursInFront();
}
