#pragma once

#include <cstdint>

// The machine's physical memory in bytes; 0 when it cannot be told.
std::uint64_t physicalMemory();

// The memory this process may really use, in bytes: the machine's physical
// memory, or less when the process runs under a limit of its own (a Linux
// memory cgroup: a container, a systemd slice, a CI runner; a Windows job
// object with a memory limit). 0 when neither can be told.
std::uint64_t memoryForThisProcess();

// The memory the process holds now (resident, or its working set), in
// bytes; 0 when it cannot be told. About a system call: ask every so often.
std::uint64_t processMemory();

// Gives memory the C library keeps after it was freed back to the system,
// where the library can (glibc keeps freed memory for later use).
void returnFreedMemory();
