/*
 * Asks the system for the machine's memory, the process's limit and its present use, with 0 for a
 * figure that cannot be had.
 */
#include "Memory.h"

#include "CgroupMemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

std::uint64_t physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return std::uint64_t(pages) * std::uint64_t(pageSize);
}

std::uint64_t memoryForThisProcess()
{
    const std::uint64_t physical = physicalMemory();
    const std::optional<std::uint64_t> cgroup = cgroupMemoryLimit("");
    // The smaller figure wins: a 2 GiB limit on an 8 GiB machine gives 2 GiB, and a limit above
    // physical memory is passed over. With physical memory unknown, the limit stands alone.
    if (cgroup && (physical == 0 || *cgroup < physical))
        return *cgroup;
    return physical;
}

std::uint64_t processMemory()
{
    // Opened once and read from its start each time: one system call.
    static const int statm = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (statm < 0)
        return 0;
    char text[128];
    // One byte is held back for the terminator that strtoull needs.
    const ssize_t size = pread(statm, text, sizeof text - 1, 0);
    if (size <= 0)
        return 0;
    text[size] = '\0';
    char* end = nullptr;
    std::strtoull(text, &end, 10);                                       // the whole size, in pages
    // Starts where the first number ended. 5000 resident pages of 4096 bytes give 20480000.
    const unsigned long long resident = std::strtoull(end, nullptr, 10); // then resident
    return std::uint64_t(resident) * std::uint64_t(sysconf(_SC_PAGE_SIZE));
}

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
