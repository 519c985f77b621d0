#include "WindowMessages.h"

#include <Bites/OgreWindowEventUtilities.h>
#include <OgreRenderWindow.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// The GL render window is created with DefWindowProc as its window
// procedure: a close request then destroys the window behind the engine's
// back and isClosed() never turns true. The pump's own procedure handles
// WM_CLOSE by closing the render window properly. The window already
// exists, so the pointer it would have stored on WM_CREATE is stored here.
void routeWindowMessages(Ogre::RenderWindow* window)
{
    OgreBites::WindowEventUtilities::_addRenderWindow(window);
    HWND hwnd = nullptr;
    window->getCustomAttribute("WINDOW", &hwnd);
    if (!hwnd)
        return;
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(&OgreBites::WindowEventUtilities::_WndProc));
}
