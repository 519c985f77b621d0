/*
 * Looks the address up among the loaded modules without adding a reference, which would keep a
 * plugin loaded.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "Module.h"

bool isInLoadedModule(const void* address)
{
    HMODULE module = nullptr;
    const DWORD flags =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    return address && GetModuleHandleExA(flags, static_cast<LPCSTR>(address), &module);
}
