#pragma once

#include <OgreMath.h>
#include <OgrePrerequisites.h>
#include <OgreVector.h>

// The program's entry to the scene: lighting, and the operations that
// scripts perform. Objects are found again by node name through the scene
// manager, which owns every entity and node; nothing is kept here. Engine
// exceptions (an unknown mesh or node, a name in use) pass through.
class ObjectManager
{
public:
    explicit ObjectManager(Ogre::SceneManager* sceneManager);

    void update(float dt); // per-frame hook; nothing moves by itself

    // An instance of the mesh under a new child of the root node, at the
    // origin. A failed call leaves nothing.
    void createObject(const Ogre::String& meshName, const Ogre::String& nodeName);

    // Removes the node, its children and everything attached to them; the
    // name is free again at once. A node carrying a camera stays as it is.
    void destroyObject(const Ogre::String& nodeName);

    // The operations below act on any node the scene manager knows by that
    // name, the camera's included.
    void setPosition(const Ogre::String& nodeName, const Ogre::Vector3& position);
    Ogre::Vector3 getPosition(const Ogre::String& nodeName) const;

    // Turns the node by yaw about the world's +y axis, then pitch about its
    // own x axis and roll about its own z axis, from the unturned state.
    void setOrientation(const Ogre::String& nodeName, Ogre::Degree yaw, Ogre::Degree pitch,
                        Ogre::Degree roll);
    void setScale(const Ogre::String& nodeName, const Ogre::Vector3& scale);

private:
    Ogre::SceneManager* mSceneManager; // not owned
};
