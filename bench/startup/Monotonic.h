#pragma once

#include <ctime>

// One clock for the benchmark and the processes it starts, so that a time
// taken in one can be subtracted from a time taken in the other.
inline long long monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}
