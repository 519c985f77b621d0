#pragma once

#include <string>

// Real events through the test's own X server, as a user's keyboard or a
// window manager sends them.
namespace xevents
{
// The window manager's close request (WM_DELETE_WINDOW), as a title bar's
// close button sends it.
void requestClose(unsigned long window);
// Key events by xdotool key name ("Escape", "grave"); the window gets the
// keyboard focus first, as a user clicks on it.
void keyDown(unsigned long window, const std::string& keyName);
void keyUp(unsigned long window, const std::string& keyName);
} // namespace xevents
