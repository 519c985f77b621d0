#include "ObjectManager.h"

#include <OgreEntity.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

ObjectManager::ObjectManager(Ogre::SceneManager* sceneManager) : mSceneManager(sceneManager)
{
    mSceneManager->setAmbientLight(Ogre::ColourValue(1, 1, 1, 1)); // the only light
}

void ObjectManager::update(float /*dt*/) {}

void ObjectManager::createObject(const Ogre::String& meshName, const Ogre::String& nodeName)
{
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

void ObjectManager::setPosition(const Ogre::String& nodeName, const Ogre::Vector3& position)
{
    mSceneManager->getSceneNode(nodeName)->setPosition(position);
}
