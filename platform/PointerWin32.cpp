/*
 * Reads and sets the cursor in desktop pixels; the window-relative position goes through the
 * engine's window handle.
 */
#include "Pointer.h"

#include <OgreRenderWindow.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

bool pointerPosition(Ogre::RenderWindow* window, int& x, int& y)
{
    HWND hwnd = nullptr;
    if (window)
        window->getCustomAttribute("WINDOW", &hwnd);
    POINT point;
    // x and y are written only after all three checks pass, so a false return leaves them
    // unchanged.
    if (!hwnd || !GetCursorPos(&point) || !ScreenToClient(hwnd, &point))
        return false;
    x = point.x;
    y = point.y;
    return true;
}

bool pointerOnDesktop(int& x, int& y)
{
    POINT point;
    if (!GetCursorPos(&point))
        return false;
    x = point.x;
    y = point.y;
    return true;
}

void movePointerOnDesktop(int x, int y)
{
    SetCursorPos(x, y);
}
