#pragma once

#include <OgreMath.h>
#include <OgreQuaternion.h>
#include <OgreVector.h>

// Turns as scripts give them: yaw about the world's +y axis, then pitch
// about the node's own x axis and roll about its own z axis, in degrees.

// The turn by yaw, then pitch, then roll. Each angle is first reduced to a
// single turn, so an angle that grows frame after frame keeps its precision.
Ogre::Quaternion turnOf(Ogre::Degree yaw, Ogre::Degree pitch, Ogre::Degree roll);

// Yaw, pitch and roll in degrees (x, y, z) of q = yaw(y) * pitch(x) *
// roll(z): pitch within [-90, 90], yaw and roll within [-180, 180]; roll 0
// where pitch is +-90.
Ogre::Vector3 yawPitchRoll(const Ogre::Quaternion& q);
