#include "Entry.h"

// Arguments are ignored: everything configurable lives in the engine's files.
int main()
{
    return vellicorMain();
}
