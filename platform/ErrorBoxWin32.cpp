#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "ErrorBox.h"

#include <cstdio>

// The box is the report. Standard error gets the message too, for when the
// program was started with one (from a console, a script or a test).
void showErrorBox(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s\n%s\n", caption, text);
    std::fflush(stderr);
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR | MB_TASKMODAL);
}
