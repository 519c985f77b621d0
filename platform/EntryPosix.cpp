#include "Entry.h"
#include "Interrupt.h"

#include <X11/Xlib.h>
#include <csignal>

int main(int argc, char** argv)
{
    keepInterruptFromNewThreads(); // until the engine's threads have started
    XInitThreads(); // before any other Xlib call: the watchdog reads the window's queue too
    // A write to a closed pipe (the program's output piped into `head`)
    // fails as a write to a full disk does, instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    return vellicorMain(std::vector<std::string>(argv + 1, argv + argc));
}
