// Windows GUI entry point: no console window, arguments ignored.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "Entry.h"

INT WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, INT)
{
    return vellicorMain();
}
