/*
 * Picks which text of the exception can still be read by asking whether its file name lies in
 * loaded code.
 */
#include "EngineFailure.h"

#include "platform/Module.h"

#include <OgreException.h>

AfterFailure reportEngineFailure(const Ogre::Exception& e, void (*show)(const std::string& text))
{
    if (isInLoadedModule(e.getFile()))
    {
        show(e.what());
        return AfterFailure::LeaveHandler;
    }
    show(e.getDescription() + " in " + e.getSource());
    return AfterFailure::ExitInHandler;
}
