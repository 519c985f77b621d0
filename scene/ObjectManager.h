#pragma once

#include <OgreMath.h>
#include <OgrePrerequisites.h>
#include <OgreVector.h>

#include <cstdint>

// The program's entry to the scene: lighting, and the operations that
// scripts perform. Objects are found again by node name through the scene
// manager, which owns every entity and node; nothing is kept here. Engine
// exceptions (an unknown mesh or node, a name in use) pass through.
class ObjectManager
{
public:
    // Once the process holds memoryLimit bytes (Lua, the engine and the
    // graphics driver together), createObject makes nothing more, so that
    // no loop of createObject can take the machine's memory. The program
    // uses the default; tests lower it.
    explicit ObjectManager(Ogre::SceneManager* sceneManager,
                           std::uint64_t memoryLimit = defaultMemoryLimit());
    static std::uint64_t defaultMemoryLimit(); // half the machine's memory

    void update(float dt); // per-frame hook; nothing moves by itself

    // An instance of the mesh under a new child of the root node, at the
    // origin. A failed call leaves nothing; past the memory limit it does
    // nothing.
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
    bool roomForMore();

    Ogre::SceneManager* mSceneManager; // not owned
    std::uint64_t mMemoryLimit;        // bytes of the whole process
    unsigned mCreatesUntilLook = 0;    // createObject calls before the next look at memory
    bool mFull = false;                // at the last look
};
