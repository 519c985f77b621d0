#include "Visibility.h"
#include "Batches.h"

#include <OgreEntity.h>
#include <OgreSceneNode.h>

namespace
{
// The key of a hidden node's mark; a shown node has none, so that shown
// nodes cost nothing.
const char* const kHidden = "vellicor.hidden";
} // namespace

void showTree(Ogre::SceneNode& node, bool shown, Batches& batches)
{
    if (shown)
        node.getUserObjectBindings().eraseUserAny(kHidden);
    else
        node.getUserObjectBindings().setUserAny(kHidden, Ogre::Any(true));
    // Only entities draw anything: a camera or a light on the node stays
    // as it is.
    for (Ogre::MovableObject* object : node.getAttachedObjects())
        if (object->getMovableType() == "Entity" && object->getVisible() != shown)
        {
            object->setVisible(shown);
            batches.visibilityChanged(static_cast<Ogre::Entity*>(object));
        }
    for (Ogre::Node* child : node.getChildren())
        showTree(static_cast<Ogre::SceneNode&>(*child), shown, batches);
}

bool isShown(const Ogre::Node& node)
{
    return !node.getUserObjectBindings().getUserAny(kHidden).has_value();
}
