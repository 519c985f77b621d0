#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// The functions of kernel32 itself (Windows 7 on), no psapi.dll to link.
#define PSAPI_VERSION 2
#include <psapi.h>

#include <malloc.h>

#include "Memory.h"

std::uint64_t physicalMemory()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return status.ullTotalPhys;
}

std::uint64_t processMemory()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return counters.WorkingSetSize;
}

void returnFreedMemory()
{
    _heapmin();
}
