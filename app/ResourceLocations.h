#pragma once

#include <OgreConfigFile.h>

// Declares every location of a resource list: each section is a resource
// group, each setting an archive type and its location, read-only and not
// recursive. A relative folder or zip counts from base, the list's own
// folder (empty: the working folder; else ending with a separator). Engine
// exceptions (an unknown archive type) pass through.
void declareResourceLocations(Ogre::ConfigFile& list, const Ogre::String& base = Ogre::String());
