#pragma once

#include <OgrePrerequisites.h>
#include <OgreQuaternion.h>
#include <OgreVector.h>

// The turn, relative to the node's parent, that points the node's -z axis
// at the world point, its +y as near the world's +y as that allows; false,
// and out untouched, for a point at the node itself. Worked out from the
// nodes' own values, not the engine's derived ones, which wait for the next
// frame: a parent moved by the same line would leave them stale.
bool turnToLookAt(const Ogre::Node& node, const Ogre::Vector3& target, Ogre::Quaternion& out);
