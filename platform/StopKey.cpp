#include "StopKey.h"
#include "StopRequest.h"

namespace
{
bool sStopKeyPending = false; // the render thread's: a Ctrl+C stopped a line, its press is unread
}

void noteStopKey()
{
    sStopKeyPending = true;
}

bool takeStopKey()
{
    const bool pending = sStopKeyPending;
    sStopKeyPending = false;
    return pending;
}

void stopKeysRead()
{
    sStopKeyPending = false;
}
