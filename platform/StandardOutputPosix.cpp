#include "StandardOutput.h"

#include <cstdio>
#if defined(__GLIBC__)
#include <stdio_ext.h>
#endif

// Only the thread that runs Lua writes to standard output.
void flushStandardOutput()
{
#if defined(__GLIBC__)
    if (__fpending(stdout) == 0)
        return;
#endif
    std::fflush(stdout);
}
