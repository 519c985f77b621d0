#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "Memory.h"

std::uint64_t physicalMemory()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return status.ullTotalPhys;
}
