#include "EngineFailure.h"

#include "platform/Module.h"

#include <OgreException.h>

#include <cstdlib>

void reportEngineFailure(const Ogre::Exception& e, void (*show)(const std::string& text),
                         int status)
{
    const bool unloaded = !isInLoadedModule(e.getFile());
    show(unloaded ? e.getDescription() + " in " + e.getSource() : std::string(e.what()));
    if (unloaded)
        std::exit(status);
}
