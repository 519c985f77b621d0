#pragma once

#include <string>

typedef struct _XDisplay Display; // as Xlib declares it

// Real events through the test's own X server, as a user's keyboard or a
// window manager sends them.
namespace xevents
{
// The test's own X server (DISPLAY), one connection for the process;
// throws when there is none.
Display* display();
// The window manager's close request (WM_DELETE_WINDOW), as a title bar's
// close button sends it.
void requestClose(unsigned long window);
// Key events by xdotool key name ("Escape", "grave"); the window gets the
// keyboard focus first, as a user clicks on it.
void keyDown(unsigned long window, const std::string& keyName);
void keyUp(unsigned long window, const std::string& keyName);
// Resizes the window's drawing area, as a window manager does, and waits
// until the window system has done it.
void resize(unsigned long window, unsigned width, unsigned height);
// Presses and releases each of the space-separated keys in turn, with no
// pause between them: faster than anyone types.
void burst(unsigned long window, const std::string& keyNames);
} // namespace xevents
