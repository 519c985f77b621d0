#include "FailureReport.h"

#include "platform/Module.h"

#include <OgreException.h>

#include <cstdlib>
#include <exception>

namespace
{
// When a render-system plugin fails while the root is being built (no
// display, say), the root unloads that plugin before its exception arrives
// here. The exception then points into unloaded code: its type name and
// file for the full description, and its own destructor.
bool thrownByUnloadedCode(const Ogre::Exception& e)
{
    return !isInLoadedModule(e.getFile());
}

// The description and source are the exception's own copies, always safe.
std::string describe(const Ogre::Exception& e)
{
    if (thrownByUnloadedCode(e))
        return e.getDescription() + " in " + e.getSource();
    return e.what();
}
} // namespace

int runReportingFailures(const std::function<void()>& life, void (*show)(const std::string& text))
{
    try
    {
        life();
    }
    catch (Ogre::Exception& e)
    {
        show(describe(e));
        // Leaving this handler would run a destructor that is no longer
        // loaded. No root exists in that case, so there is nothing to tear
        // down: end here, normally.
        if (thrownByUnloadedCode(e))
            std::exit(0);
    }
    catch (std::exception& e) // std::bad_alloc, or a library's own
    {
        show(e.what());
    }
    catch (...)
    {
        show("unknown exception");
    }
    return 0;
}
