#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "ErrorBox.h"

void showErrorBox(const char* text, const char* caption)
{
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR | MB_TASKMODAL);
}
