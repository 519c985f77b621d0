#pragma once

#include <OgrePrerequisites.h>
#include <OgreVector.h>

// The program's entry to the scene: lighting, and the two operations that
// scripts perform. Objects are found again by node name through the scene
// manager, which owns every entity and node; nothing is kept here.
class ObjectManager
{
public:
    explicit ObjectManager(Ogre::SceneManager* sceneManager);

    void update(float dt); // per-frame hook; nothing moves by itself yet

    // An instance of the mesh under a new child of the root node, at the
    // origin. Engine exceptions pass through; a failed call leaves nothing.
    void createObject(const Ogre::String& meshName, const Ogre::String& nodeName);

    // Moves any node the scene manager knows by that name.
    void setPosition(const Ogre::String& nodeName, const Ogre::Vector3& position);

private:
    Ogre::SceneManager* mSceneManager; // not owned
};
