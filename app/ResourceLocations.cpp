#include "ResourceLocations.h"

#include <OgreException.h>
#include <OgreResourceGroupManager.h>

namespace
{
// The engine's "EmbeddedZip" archives are zips compiled into the program
// and registered by it at start. This program registers none, and the
// engine dereferences the missing registration instead of failing, so such
// a location is refused like any other unusable one.
void checkArchiveType(const Ogre::String& type, const Ogre::String& location)
{
    if (type == "EmbeddedZip")
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS,
                    "Archive type EmbeddedZip needs an archive built into the program, and there "
                    "is none: " +
                        location,
                    "declareResourceLocations");
}
} // namespace

void declareResourceLocations(Ogre::ConfigFile& list)
{
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const auto& section : list.getSettingsBySection())
    {
        const Ogre::String& group = section.first;
        for (const auto& setting : section.second)
        {
            checkArchiveType(setting.first, setting.second);
            groups.addResourceLocation(setting.second, setting.first, group, false, true);
        }
    }
}
