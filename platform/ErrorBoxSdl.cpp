#include "ErrorBox.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// SDL's own reason for a box that failed is often not the real one: its X11
// box runs in a child process whose error text is lost, and the zenity
// fallback tried after it overwrites the reason. These are the causes seen in
// practice, checked directly.
std::string x11Cause()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return "no X display (DISPLAY is not set)";
    Display* display = XOpenDisplay(name);
    if (!display)
        return std::string("cannot open the X display ") + name;
    int count = 0;
    // The pattern SDL's box asks the server for.
    char** fonts = XListFonts(display, "-*-*-medium-r-normal--*-120-*-*-*-*-*-*", 1, &count);
    if (fonts)
        XFreeFontNames(fonts);
    XCloseDisplay(display);
    if (count == 0)
        return std::string("the X server ") + name +
               " has no core fonts to draw it with (Debian package xfonts-base)";
    return "";
}
} // namespace

// Standard error always gets the message, so it survives in terminals and
// logs; the native box is shown on top when there is a display to show it on.
void showErrorBox(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s\n%s\n", caption, text);
    std::fflush(stderr);
    SDL_ClearError();
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr) == 0)
        return; // shown, and dismissed by the user

    std::string reason = SDL_GetError();
    const std::string cause = x11Cause();
    if (!cause.empty())
        reason = cause + (reason.empty() ? "" : " (SDL: " + reason + ")");
    std::fprintf(stderr, "The error box could not be shown: %s\n",
                 reason.empty() ? "no reason given" : reason.c_str());
    std::fflush(stderr);
}
