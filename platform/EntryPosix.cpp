#include "Entry.h"

#include <X11/Xlib.h>

int main(int argc, char** argv)
{
    XInitThreads(); // before any other Xlib call: the watchdog reads the window's queue too
    return vellicorMain(std::vector<std::string>(argv + 1, argv + argc));
}
