#pragma once

#include <OgreColourValue.h>
#include <OgreMath.h>
#include <OgreNode.h>
#include <OgrePrerequisites.h>
#include <OgreVector.h>

#include "Batches.h"
#include "NodeNames.h"
#include "SharedColours.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the camera's node starts: at (0, 0, -100), unscaled, looking at the
// origin along +z.
void placeCameraAtStart(Ogre::SceneNode* node);

// The program's entry to the scene: lighting, and the operations that
// scripts perform. The scene manager owns every entity and node, and what
// an object is shown as is kept on it (Visibility.h); kept here are the
// nodes by name (NodeNames.h), the memory ceiling's state, how many
// entities wear each colour, so that an unused colour's material goes, the
// batches that draw the objects, and the camera's focus. Engine exceptions
// (an unknown mesh, node or material, a name in use) pass through.
class ObjectManager
{
public:
    // Once the process holds memoryLimit bytes (Lua, the engine and the
    // graphics driver together), createObject makes nothing more, so that
    // no loop of createObject can take the machine's memory. The program
    // uses the default; tests lower it.
    explicit ObjectManager(Ogre::SceneManager* sceneManager,
                           std::uint64_t memoryLimit = defaultMemoryLimit());
    ObjectManager(const ObjectManager&) = delete;
    ObjectManager& operator=(const ObjectManager&) = delete;
    static std::uint64_t defaultMemoryLimit(); // half the memory the process may use

    void update(float dt); // per-frame hook; nothing moves by itself

    // An instance of the mesh under a new child of the root node, at the
    // origin. A failed call leaves nothing; past the memory limit it does
    // nothing.
    void createObject(const Ogre::String& meshName, const Ogre::String& nodeName);

    // A node with nothing attached under the root, at the origin: a pivot or
    // a joint for others to hang on. The same limits as createObject.
    void createGroup(const Ogre::String& nodeName);

    // Removes the node, its children and everything attached to them; the
    // name is free again at once. A node carrying a camera stays as it is.
    void destroyObject(const Ogre::String& nodeName);

    // The operations below act on any node the scene manager knows by that
    // name, the camera's included. Position, turn and scale are relative to
    // the node's parent.
    void setPosition(const Ogre::String& nodeName, const Ogre::Vector3& position);
    Ogre::Vector3 getPosition(const Ogre::String& nodeName) const;

    // Turns the node by yaw about the world's +y axis, then pitch about its
    // own x axis and roll about its own z axis, from the unturned state.
    void setOrientation(const Ogre::String& nodeName, Ogre::Degree yaw, Ogre::Degree pitch,
                        Ogre::Degree roll);
    // The same three angles in degrees (x yaw, y pitch, z roll): pitch within
    // [-90, 90], yaw and roll within [-180, 180]; roll 0 where pitch is +-90.
    Ogre::Vector3 getOrientation(const Ogre::String& nodeName) const;

    void setScale(const Ogre::String& nodeName, const Ogre::Vector3& scale);
    Ogre::Vector3 getScale(const Ogre::String& nodeName) const;

    // Turns the node so that its -z axis points at the world point, its +y
    // as near the world's +y as that allows. A point at the node itself
    // changes nothing.
    void lookAt(const Ogre::String& nodeName, const Ogre::Vector3& target);
    // The world point of the last lookAt of a node that carries a camera:
    // what the mouse camera turns round. The origin at start and after reset.
    const Ogre::Vector3& cameraFocus() const { return mCameraFocus; }

    // Shows or hides the node's objects and everything below it, as the
    // engine's SceneNode::setVisible(shown, cascade) does (Visibility.h
    // says what a child's own call then does); a hidden object is neither
    // drawn, by itself or by a batch, nor picked. Whether the node is shown.
    void setVisible(const Ogre::String& nodeName, bool shown);
    bool isVisible(const Ogre::String& nodeName) const;

    // The name of the node whose object covers the window pixel (x, y)
    // nearest the camera, tested against its mesh's triangles; null for
    // none, or a pixel outside the window. Hidden objects are passed by.
    const Ogre::String* pick(float x, float y) const;

    // Hangs the node under parentName, keeping its relative position, turn
    // and scale. A parent that is the node or below it changes nothing.
    void setParent(const Ogre::String& nodeName, const Ogre::String& parentName);
    void setParentToRoot(const Ogre::String& nodeName);
    // The parent's name as the engine holds it; null under the root.
    const Ogre::String* parentName(const Ogre::String& nodeName) const;

    // Whether the scene manager knows a node by that name.
    bool hasNode(const Ogre::String& nodeName) const;
    // The meshes createObject can make, by name in byte order.
    std::vector<Ogre::String> meshNames() const;

    // Every named node but the root, the camera's included: how many, and
    // their names in byte order into out (objectCount() of them; the
    // pointers hold until a node is made, renamed or removed).
    std::size_t objectCount() const;
    void objectNames(const Ogre::String** out) const;

    // The node's own entities drawn in one colour (components clamped to
    // 0-1), lit by the scene's key light. Entities of one colour share one
    // material, removed when the last of them wears another. False when the
    // node holds no entity (a group, the camera's node): nothing was painted.
    bool setColour(const Ogre::String& nodeName, const Ogre::ColourValue& colour);
    // What colour the node's object shows: the one setColour gave it, as it
    // was given (clamped to 0-1), or, for an object that shows its
    // material's own colours (never coloured, or given a material since),
    // that material's name; or that the node has no object.
    struct ObjectColour
    {
        enum Kind
        {
            kNoObject,
            kMaterial,
            kColour
        } kind = kNoObject;
        Ogre::ColourValue colour = Ogre::ColourValue::White; // of kColour
        Ogre::String material;                               // of kMaterial
    };
    ObjectColour colourOf(const Ogre::String& nodeName) const;
    // The node's own entities drawn with a material the resources hold.
    void setMaterial(const Ogre::String& nodeName, const Ogre::String& materialName);

    void setBackground(const Ogre::ColourValue& colour); // of every viewport of the scene

    // The scene as at start: every node but the camera's and the light's
    // removed with what hangs on them (a camera hung under a node is first
    // hung back under the scene), the camera's node placed at its start and
    // shown, and the background black.
    void reset();

    // The batches that draw the objects (see Batches.h).
    const Batches& batches() const { return mBatches; }

private:
    // The node of that name; throws as the scene manager does for none.
    Ogre::SceneNode* findNode(const Ogre::String& nodeName) const;
    bool roomForMore();
    void destroyAttached(Ogre::SceneNode* node);

    Ogre::SceneManager* mSceneManager;       // not owned
    std::uint64_t mMemoryLimit;              // bytes of the whole process
    unsigned mCreatesUntilLook = 0;          // createObject calls before the next look at memory
    bool mFull = false;                      // at the last look
    SharedColours mColours;                  // how many entities wear each colour
    Batches mBatches{mSceneManager};         // what draws the entities; before mColours goes
    mutable NodeNames mNames{mSceneManager}; // finding a node changes no node
    Ogre::Vector3 mCameraFocus = Ogre::Vector3::ZERO;
};
