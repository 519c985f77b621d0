#include "Entry.h"

#include <X11/Xlib.h>

// Arguments are ignored: everything configurable lives in the engine's files.
int main()
{
    XInitThreads(); // before any other Xlib call: the watchdog reads the window's queue too
    return vellicorMain();
}
