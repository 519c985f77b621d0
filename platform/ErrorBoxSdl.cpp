#include "ErrorBox.h"

#include <SDL.h>

#include <cstdio>

// Standard error always gets the message, so it survives in terminals and
// logs; the native box is shown on top when there is a display to show it on.
void showErrorBox(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s\n%s\n", caption, text);
    std::fflush(stderr);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text,
                             nullptr); // blocks until dismissed
}
