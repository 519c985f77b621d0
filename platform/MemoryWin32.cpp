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

// A job object may cap the memory of each of its processes, or of all of
// them together; either holds for this one.
std::uint64_t memoryForThisProcess()
{
    std::uint64_t memory = physicalMemory();
    BOOL inJob = FALSE;
    if (!IsProcessInJob(GetCurrentProcess(), nullptr, &inJob) || !inJob)
        return memory;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits, nullptr))
        return memory;
    const DWORD flags = limits.BasicLimitInformation.LimitFlags;
    const auto lower = [&memory](std::uint64_t limit)
    {
        if (limit != 0 && (memory == 0 || limit < memory))
            memory = limit;
    };
    if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY)
        lower(limits.ProcessMemoryLimit);
    if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY)
        lower(limits.JobMemoryLimit);
    return memory;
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
