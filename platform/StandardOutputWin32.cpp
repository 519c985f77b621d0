#include "StandardOutput.h"

#include <cstdio>

// The C runtime tells nothing of its buffer: always a flush.
void flushStandardOutput()
{
    std::fflush(stdout);
}
