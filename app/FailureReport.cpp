#include "FailureReport.h"

#include "EngineFailure.h"

#include <OgreException.h>

#include <cstdlib>
#include <exception>

int runReportingFailures(const std::function<void()>& life, void (*show)(const std::string& text))
{
    try
    {
        life();
    }
    catch (Ogre::Exception& e)
    {
        // No root exists when the exception's code is gone, so ending the
        // process there leaves nothing undone.
        if (reportEngineFailure(e, show) == AfterFailure::ExitInHandler)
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
