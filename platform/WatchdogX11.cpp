#include "WatchdogSenses.h"

#include "X11Window.h"

#include <cstdio>
#include <unistd.h>

// The engine's connection is read from this thread too, for the close
// request; the program's entry point makes Xlib thread-safe for that.
struct Watchdog::Senses::Parts
{
    WatchedWindow watched;
    KeyboardConnection keyboard; // the watching thread's own
};

Watchdog::Senses::Senses(Ogre::RenderWindow* window) : mParts(std::make_unique<Parts>())
{
    mParts->watched = watchedWindowOf(window);
}

Watchdog::Senses::~Senses() = default;

bool Watchdog::Senses::escapeHeld()
{
    return mParts->keyboard.escapeHeld(mParts->watched.window);
}

bool Watchdog::Senses::closeRequested()
{
    return closeRequestWaiting(mParts->watched);
}

void endNotResponding()
{
    if (ftrylockfile(stdout) == 0) // the render thread may be stuck inside a write
    {
        fflush_unlocked(stdout);
        funlockfile(stdout);
    }
    static const char kLine[] = "not responding: ended without teardown\n";
    ssize_t written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
    (void)written; // nothing more can be done about standard error
    _exit(0);
}
