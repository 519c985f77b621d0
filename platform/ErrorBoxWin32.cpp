#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "ErrorBox.h"
#include "WideText.h"

#include <cstdio>
#include <string>

// The box is the report. Standard error gets the message too, for when the
// program was started with one (from a console, a script or a test).
void showErrorBox(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s\n%s\n", caption, text);
    std::fflush(stderr);
    // The program's own text is UTF-8 (a file name from Lua, a folder's
    // name); a system message inside an engine exception may come in the
    // ANSI code page, and is shown as such.
    const auto wide = [](const std::string& t) { return isUtf8(t) ? widen(t) : widenAnsi(t); };
    MessageBoxW(nullptr, wide(text).c_str(), wide(caption).c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
}
