#include "StopKey.h"
#include "StopRequest.h"

#include <atomic>

namespace
{
// Read by the render thread, set by the stop watcher: how many more reads
// of the keyboard may still bring the press of the Ctrl+C that stopped a
// line. A line stopped during a read may have its key press in that read
// (X11 reads on while events arrive) or in the next one (DirectInput takes
// what was buffered when the read began); an onFrame stopped after a read,
// in the next.
std::atomic<int> sReadsLeft{0};
} // namespace

void noteStopKey()
{
    sReadsLeft = 2;
}

bool takeStopKey()
{
    return sReadsLeft.exchange(0) > 0;
}

void stopKeysRead()
{
    int left = sReadsLeft;
    while (left > 0 && !sReadsLeft.compare_exchange_weak(left, left - 1))
    {
    }
}
