/*
 * Asks the dynamic linker whether a loaded object contains the address.
 */
#include "Module.h"

#include <dlfcn.h>

bool isInLoadedModule(const void* address)
{
    Dl_info info;
    return address && dladdr(address, &info) != 0;
}
