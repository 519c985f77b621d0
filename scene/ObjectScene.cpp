/*
 * Finds what a camera sees by walking the scene graph from the root, and gives the engine a
 * factory for scenes that walk it this way. The override gathers the queue, the debug drawer and
 * the mask once and hands them unchanged down the recursion, so nothing is kept between calls. A
 * scene and its factory report the same type name, by which the engine matches one to the other.
 */
#include "ObjectScene.h"

#include <OgreCamera.h>
#include <OgreMovableObject.h>
#include <OgreRenderQueue.h>
#include <OgreSceneNode.h>

const Ogre::String ObjectScene::kTypeName = "VellicorObjectScene";

namespace
{
// The engine's walk (SceneNode::_findVisibleObjects), with the objects the
// engine would not draw (hidden, or outside the mask: those the batches
// draw) left out before the engine looks at them.
void findVisible(Ogre::SceneNode* node, Ogre::Camera* camera, Ogre::RenderQueue* queue,
                 Ogre::VisibleObjectsBoundsInfo* visibleBounds, bool onlyShadowCasters,
                 Ogre::DebugDrawer* debugDrawer, Ogre::uint32 mask)
{
    // A node's world box encloses those of its children, so a box out of view rules out the whole
    // subtree. This relies on the bounds having been updated before the walk.
    if (!camera->isVisible(node->_getWorldAABB()))
        return;
    for (Ogre::MovableObject* object : node->getAttachedObjects())
        if (object->getVisible() && (object->getVisibilityFlags() & mask) != 0)
            queue->processVisibleObject(object, camera, onlyShadowCasters, visibleBounds);
    for (Ogre::Node* child : node->getChildren())
        findVisible(static_cast<Ogre::SceneNode*>(child), camera, queue, visibleBounds,
                    onlyShadowCasters, debugDrawer, mask);
    // Reached only for nodes in view, and after their children.
    if (debugDrawer)
        debugDrawer->drawSceneNode(node);
}
} // namespace

void ObjectScene::_findVisibleObjects(Ogre::Camera* camera,
                                      Ogre::VisibleObjectsBoundsInfo* visibleBounds,
                                      bool onlyShadowCasters)
{
    // The combined mask joins the scene's own with that of the current viewport, so an object must
    // pass both.
    findVisible(getRootSceneNode(), camera, getRenderQueue(), visibleBounds, onlyShadowCasters,
                getDebugDrawer(), _getCombinedVisibilityMask());
}

Ogre::SceneManager* ObjectSceneFactory::createInstance(const Ogre::String& instanceName)
{
    return OGRE_NEW ObjectScene(instanceName); // the root's, destroyed through destroyInstance
}

void ObjectSceneFactory::destroyInstance(Ogre::SceneManager* instance)
{
    OGRE_DELETE instance;
}

void ObjectSceneFactory::initMetaData() const
{
    mMetaData.typeName = ObjectScene::kTypeName;
    mMetaData.worldGeometrySupported = false;
}
