/*
 * Turns one frame's mouse input into a new view of the scene. The view, a camera position and a
 * focus, is read from the object manager, changed by a pan or an orbit and then by the wheel, and
 * written back. Between calls only the mEnabled switch is kept here, not the view.
 */
#include "MouseCamera.h"

#include "scene/ObjectManager.h"
#include "scene/OrbitCamera.h"

#include <OgreCamera.h>
#include <OgreRenderWindow.h>
#include <OgreSceneNode.h>
#include <OgreViewport.h>

namespace
{
orbit::Point point(const Ogre::Vector3& v)
{
    return {v.x, v.y, v.z};
}

Ogre::Vector3 vector(const orbit::Point& p)
{
    return Ogre::Vector3(Ogre::Real(p.x), Ogre::Real(p.y), Ogre::Real(p.z));
}
} // namespace

MouseCamera::MouseCamera(Ogre::RenderWindow* window, ObjectManager* objects)
    : mWindow(window), mObjects(objects)
{
}

bool MouseCamera::apply(const MouseState::Frame& mouse, bool shiftHeld)
{
    const bool left = mouse.dragged[MouseState::Left];
    const bool right = mouse.dragged[MouseState::Right];
    const bool moved = (left || right) && (mouse.dragX != 0 || mouse.dragY != 0);
    // A button held still, with the wheel at rest, ends here too.
    if (!mEnabled || (!moved && mouse.wheel == 0) || mWindow->getNumViewports() == 0)
        return false;
    const Ogre::Viewport* viewport = mWindow->getViewport(0);
    const Ogre::Camera* camera = viewport->getCamera();
    const Ogre::SceneNode* node = camera ? camera->getParentSceneNode() : nullptr;
    if (!node || !mObjects->hasNode(node->getName()) || mObjects->parentName(node->getName()))
        return false; // hung under a node: its place counts from that node's
    const Ogre::String name = node->getName();

    // The right button wins: with both held the drag pans, Shift or not.
    orbit::View view{point(mObjects->getPosition(name)), point(mObjects->cameraFocus())};
    if (moved && (right || (left && shiftHeld)))
        view = orbit::panBy(view, mouse.dragX, mouse.dragY, viewport->getActualHeight(),
                            camera->getFOVy().valueRadians());
    else if (moved && left)
        view = orbit::orbitBy(view, mouse.dragX, mouse.dragY, viewport->getActualWidth());
    // No else: with a drag in the same frame, the wheel starts from the view the drag left.
    if (mouse.wheel != 0)
        view = orbit::dollyBy(view, mouse.wheel);

    const Ogre::Vector3 position = vector(view.camera);
    if (!position.isNaN())
        mObjects->setPosition(name, position);
    // A pan moves the focus too; this lookAt hands it on to the next cameraFocus().
    mObjects->lookAt(name, vector(view.focus));
    return true;
}
