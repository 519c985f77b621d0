#include "NodeNames.h"

#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

NodeNames::~NodeNames()
{
    for (const auto& named : mNodes)
        named.second->setListener(nullptr);
}

void NodeNames::Forgetter::nodeDestroyed(const Ogre::Node* node)
{
    mNames.mNodes.erase(node->getName());
    if (mNames.mLast == node)
        mNames.mLast = nullptr;
}

Ogre::SceneNode* NodeNames::find(const Ogre::String& name)
{
    // A scene call asks whether the node is there and then acts on it.
    if (mLast && mLast->getName() == name)
        return mLast;
    const auto known = mNodes.find(name);
    if (known != mNodes.end())
        return mLast = known->second;
    Ogre::SceneNode* found = mScene->getSceneNode(name, false);
    if (found && !found->getListener())
    {
        mNodes.emplace(name, found);
        found->setListener(&mForgetter);
        mLast = found;
    }
    return found;
}

Ogre::SceneNode* NodeNames::get(const Ogre::String& name)
{
    if (Ogre::SceneNode* found = find(name))
        return found;
    return mScene->getSceneNode(name); // throws, as for any unknown node
}
