#include "XEvents.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <sstream>
#include <stdexcept>

// The same events for the Windows build: the window handle is an HWND, the
// close request is the one a title bar's close button sends, and keys go
// through the system's input queue, where the keyboard library reads them.
namespace
{
HWND toWindow(unsigned long window)
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

WORD virtualKey(const std::string& keyName)
{
    if (keyName == "Escape")
        return VK_ESCAPE;
    if (keyName == "grave")
        return VK_OEM_3;
    if (keyName == "Shift_L")
        return VK_LSHIFT;
    if (keyName == "Return")
        return VK_RETURN;
    // A letter's or a digit's key has the upper-case character's code.
    if (keyName.size() == 1 && std::isalnum(static_cast<unsigned char>(keyName[0])))
        return WORD(std::toupper(static_cast<unsigned char>(keyName[0])));
    throw std::runtime_error("no Windows key for " + keyName);
}

void key(unsigned long window, const std::string& keyName, bool down)
{
    SetForegroundWindow(toWindow(window));
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey(keyName);
    input.ki.wScan = WORD(MapVirtualKeyA(input.ki.wVk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    if (SendInput(1, &input, sizeof input) != 1)
        throw std::runtime_error("SendInput failed for " + keyName);
}
} // namespace

namespace xevents
{
void requestClose(unsigned long window)
{
    PostMessageA(toWindow(window), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void keyDown(unsigned long window, const std::string& keyName)
{
    key(window, keyName, true);
}

void keyUp(unsigned long window, const std::string& keyName)
{
    key(window, keyName, false);
}

void burst(unsigned long window, const std::string& keyNames)
{
    std::istringstream names(keyNames);
    for (std::string name; names >> name;)
    {
        key(window, name, true);
        key(window, name, false);
    }
}

void resize(unsigned long window, unsigned width, unsigned height)
{
    // The outer size that gives this drawing area; the window procedure
    // has the new size when SetWindowPos returns.
    const HWND handle = toWindow(window);
    RECT outer{0, 0, LONG(width), LONG(height)};
    AdjustWindowRectEx(&outer, DWORD(GetWindowLongPtrA(handle, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongPtrA(handle, GWL_EXSTYLE)));
    SetWindowPos(handle, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
} // namespace xevents
