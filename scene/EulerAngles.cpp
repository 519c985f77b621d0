#include "EulerAngles.h"

#include <cmath>

namespace
{
// The same turn for every whole number of turns: an angle that grows
// frame after frame keeps its precision.
Ogre::Radian wrapped(Ogre::Degree angle)
{
    return Ogre::Degree(std::fmod(angle.valueDegrees(), Ogre::Real(360)));
}
} // namespace

Ogre::Quaternion turnOf(Ogre::Degree yaw, Ogre::Degree pitch, Ogre::Degree roll)
{
    return Ogre::Quaternion(wrapped(yaw), Ogre::Vector3::UNIT_Y) *
           Ogre::Quaternion(wrapped(pitch), Ogre::Vector3::UNIT_X) *
           Ogre::Quaternion(wrapped(roll), Ogre::Vector3::UNIT_Z);
}

// Yaw, pitch and roll in degrees of q = yaw(y) * pitch(x) * roll(z), from the
// rotation matrix in double precision: pitch from the matrix's y row, yaw
// and roll from the others. At pitch +-90 only yaw + roll (or its
// difference) is defined: the roll is taken as 0.
Ogre::Vector3 yawPitchRoll(const Ogre::Quaternion& q)
{
    double w = q.w, x = q.x, y = q.y, z = q.z;
    const double length = std::sqrt(w * w + x * x + y * y + z * z);
    if (!(length > 0))
        return Ogre::Vector3::ZERO;
    w /= length, x /= length, y /= length, z /= length;
    const double r00 = 1 - 2 * (y * y + z * z), r02 = 2 * (x * z + w * y);
    const double r10 = 2 * (x * y + w * z), r11 = 1 - 2 * (x * x + z * z),
                 r12 = 2 * (y * z - w * x);
    const double r20 = 2 * (x * z - w * y), r22 = 1 - 2 * (x * x + y * y);
    const double cosPitch = std::hypot(r10, r11);
    const double pitch = std::atan2(-r12, cosPitch);
    double yaw = 0, roll = 0;
    if (cosPitch > 1e-6)
    {
        yaw = std::atan2(r02, r22);
        roll = std::atan2(r10, r11);
    }
    else
        yaw = std::atan2(-r20, r00);
    const double degrees = 180 / 3.14159265358979323846;
    return Ogre::Vector3(Ogre::Real(yaw * degrees + 0.0), Ogre::Real(pitch * degrees + 0.0),
                         Ogre::Real(roll * degrees + 0.0)); // + 0.0: no -0 to print
}
