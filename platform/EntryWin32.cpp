// Windows GUI entry point: no console window.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdlib>

#include "Entry.h"

INT WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, INT)
{
    // The C runtime splits the command line as a console program's main
    // would get it (a shortcut's target may carry arguments).
    std::vector<std::string> arguments;
    for (int i = 1; i < __argc; ++i)
        arguments.emplace_back(__argv[i]);
    return vellicorMain(arguments);
}
