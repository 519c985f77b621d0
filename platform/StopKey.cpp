#include "StopKey.h"
#include "StopRequest.h"

namespace
{
// The render thread's: how many more reads of the keyboard may still bring
// the press of the Ctrl+C that stopped a line. A line stopped during a read
// may have its key press in that read (X11 reads on while events arrive)
// or in the next one (DirectInput takes what was buffered when the read
// began); an onFrame stopped after a read, in the next.
int sReadsLeft = 0;
} // namespace

void noteStopKey()
{
    sReadsLeft = 2;
}

bool takeStopKey()
{
    const bool pending = sReadsLeft > 0;
    sReadsLeft = 0;
    return pending;
}

void stopKeysRead()
{
    if (sReadsLeft > 0)
        --sReadsLeft;
}
