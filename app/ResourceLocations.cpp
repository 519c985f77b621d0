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
bool isAbsolute(const Ogre::String& location)
{
    return !location.empty() && (location[0] == '/' || location[0] == '\\' ||
                                 (location.size() > 1 && location[1] == ':'));
}

// Where a location of the list is: the folder and zip archives name a file
// or folder; other types are the engine's to read.
Ogre::String locatedFrom(const Ogre::String& base, const Ogre::String& type,
                         const Ogre::String& location)
{
    if (base.empty() || (type != "FileSystem" && type != "Zip") || isAbsolute(location))
        return location;
    return base + location;
}
} // namespace

void declareResourceLocations(Ogre::ConfigFile& list, const Ogre::String& base)
{
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const auto& section : list.getSettingsBySection())
    {
        const Ogre::String& group = section.first;
        for (const auto& setting : section.second)
        {
            checkArchiveType(setting.first, setting.second);
            groups.addResourceLocation(locatedFrom(base, setting.first, setting.second),
                                       setting.first, group, false, true);
        }
    }
}
