#include "ObjectManager.h"

#include "platform/Memory.h"

#include <OgreEntity.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <cmath>

namespace
{
bool holdsCamera(const Ogre::SceneNode* node)
{
    for (const Ogre::MovableObject* object : node->getAttachedObjects())
        if (object->getMovableType() == "Camera")
            return true;
    for (const Ogre::Node* child : node->getChildren())
        if (holdsCamera(static_cast<const Ogre::SceneNode*>(child)))
            return true;
    return false;
}

// Destroys what is attached to the node and to every node below it; the
// nodes themselves stay for the caller to remove.
void destroyAttached(Ogre::SceneManager* scene, Ogre::SceneNode* node)
{
    for (Ogre::Node* child : node->getChildren())
        destroyAttached(scene, static_cast<Ogre::SceneNode*>(child));
    while (node->numAttachedObjects() > 0)
        scene->destroyMovableObject(node->detachObject(static_cast<unsigned short>(0)));
}

// An object costs about 2 KB, and a look at the process's memory a system
// call, a few microseconds: looking every so many calls costs nothing
// measurable, and lets at most a few hundred kilobytes past the limit.
constexpr unsigned kCreatesPerLook = 64;

// The same turn for every whole number of turns: an angle that grows
// frame after frame keeps its precision.
Ogre::Radian wrapped(Ogre::Degree angle)
{
    return Ogre::Degree(std::fmod(angle.valueDegrees(), Ogre::Real(360)));
}
} // namespace

// Lua alone may hold a quarter (ScriptManager); the engine and the driver
// get as much again, and the other half stays for the desktop.
std::uint64_t ObjectManager::defaultMemoryLimit()
{
    const std::uint64_t physical = physicalMemory();
    return physical ? physical / 2 : std::uint64_t(2) << 30;
}

ObjectManager::ObjectManager(Ogre::SceneManager* sceneManager, std::uint64_t memoryLimit)
    : mSceneManager(sceneManager), mMemoryLimit(memoryLimit)
{
    mSceneManager->setAmbientLight(Ogre::ColourValue(1, 1, 1, 1)); // the only light
}

void ObjectManager::update(float /*dt*/) {}

bool ObjectManager::roomForMore()
{
    if (mCreatesUntilLook > 0)
    {
        --mCreatesUntilLook;
        return !mFull;
    }
    mCreatesUntilLook = kCreatesPerLook - 1;
    mFull = processMemory() >= mMemoryLimit;
    return !mFull;
}

void ObjectManager::createObject(const Ogre::String& meshName, const Ogre::String& nodeName)
{
    if (!roomForMore())
        return;
    Ogre::Entity* entity = mSceneManager->createEntity(meshName); // engine-generated name
    Ogre::SceneNode* node = nullptr;
    try
    {
        node = mSceneManager->getRootSceneNode()->createChildSceneNode(
            nodeName, Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY);
    }
    catch (...)
    {
        mSceneManager->destroyEntity(entity); // a name in use must not leave an orphan
        throw;
    }
    node->attachObject(entity);
}

void ObjectManager::destroyObject(const Ogre::String& nodeName)
{
    Ogre::SceneNode* node = mSceneManager->getSceneNode(nodeName);
    if (holdsCamera(node))
        return; // the view must stay
    destroyAttached(mSceneManager, node);
    node->removeAndDestroyAllChildren();
    mSceneManager->destroySceneNode(node);
}

void ObjectManager::setPosition(const Ogre::String& nodeName, const Ogre::Vector3& position)
{
    mSceneManager->getSceneNode(nodeName)->setPosition(position);
}

Ogre::Vector3 ObjectManager::getPosition(const Ogre::String& nodeName) const
{
    return mSceneManager->getSceneNode(nodeName)->getPosition();
}

void ObjectManager::setOrientation(const Ogre::String& nodeName, Ogre::Degree yaw,
                                   Ogre::Degree pitch, Ogre::Degree roll)
{
    const Ogre::Quaternion turn = Ogre::Quaternion(wrapped(yaw), Ogre::Vector3::UNIT_Y) *
                                  Ogre::Quaternion(wrapped(pitch), Ogre::Vector3::UNIT_X) *
                                  Ogre::Quaternion(wrapped(roll), Ogre::Vector3::UNIT_Z);
    mSceneManager->getSceneNode(nodeName)->setOrientation(turn);
}

void ObjectManager::setScale(const Ogre::String& nodeName, const Ogre::Vector3& scale)
{
    mSceneManager->getSceneNode(nodeName)->setScale(scale);
}
