#include "LookAt.h"

#include <OgreNode.h>

namespace
{
// Where a node is in the world and how it is turned there, from its own
// values and its parents'.
struct Placement
{
    Ogre::Vector3 position = Ogre::Vector3::ZERO;
    Ogre::Quaternion orientation = Ogre::Quaternion::IDENTITY;
    Ogre::Vector3 scale = Ogre::Vector3::UNIT_SCALE;
};

Placement worldPlacement(const Ogre::Node* node)
{
    if (!node)
        return Placement();
    const Placement parent = worldPlacement(node->getParent());
    Placement placement;
    placement.orientation = node->getInheritOrientation()
                                ? parent.orientation * node->getOrientation()
                                : node->getOrientation();
    placement.scale = node->getInheritScale() ? parent.scale * node->getScale() : node->getScale();
    placement.position =
        parent.orientation * (parent.scale * node->getPosition()) + parent.position;
    return placement;
}
} // namespace

bool turnToLookAt(const Ogre::Node& node, const Ogre::Vector3& target, Ogre::Quaternion& out)
{
    const Placement placement = worldPlacement(&node);
    Ogre::Vector3 back = placement.position - target; // the node's +z, away from the point
    if (back.isZeroLength())
        return false;
    back.normalise();
    Ogre::Vector3 side = Ogre::Vector3::UNIT_Y.crossProduct(back);
    if (side.isZeroLength()) // straight up or down: keep the node's own x axis, levelled
    {
        side = placement.orientation.xAxis();
        side -= back * side.dotProduct(back);
        if (side.isZeroLength())
            side = Ogre::Vector3::UNIT_X;
    }
    side.normalise();
    const Ogre::Quaternion world(side, back.crossProduct(side), back);
    out = worldPlacement(node.getParent()).orientation.Inverse() * world;
    return true;
}
