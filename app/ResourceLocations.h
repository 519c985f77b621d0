#pragma once

#include <OgreConfigFile.h>

// Declares every location of a resource list: each section is a resource
// group, each setting an archive type and its location, read-only and not
// recursive. Engine exceptions (an unknown archive type) pass through.
void declareResourceLocations(Ogre::ConfigFile& list);
