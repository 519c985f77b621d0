#pragma once

#include <OgreNode.h>
#include <OgrePrerequisites.h>

#include <unordered_map>

// The scene's nodes by name, for the object manager: the scene manager's
// own lookup is a tree of strings spread over memory, and every scene call
// starts with one. A node found is remembered while it tells this when it
// goes (this is its listener); one listened to already (by another manager
// of the same scene) is looked up afresh every time.
class NodeNames
{
public:
    explicit NodeNames(Ogre::SceneManager* scene) : mScene(scene) {}
    ~NodeNames(); // the remembered nodes no longer tell this
    NodeNames(const NodeNames&) = delete;
    NodeNames& operator=(const NodeNames&) = delete;

    // The node of that name, or null; remembered when it can be.
    Ogre::SceneNode* find(const Ogre::String& name);
    // The node of that name; throws as the scene manager does for none.
    Ogre::SceneNode* get(const Ogre::String& name);

private:
    // Drops a node's name when the node is destroyed.
    class Forgetter : public Ogre::Node::Listener
    {
    public:
        explicit Forgetter(NodeNames& names) : mNames(names) {}
        void nodeDestroyed(const Ogre::Node* node) override;

    private:
        NodeNames& mNames;
    };

    Ogre::SceneManager* mScene; // not owned
    std::unordered_map<Ogre::String, Ogre::SceneNode*> mNodes;
    Ogre::SceneNode* mLast = nullptr; // of mNodes, the node found last
    Forgetter mForgetter{*this};      // the listener of every node in mNodes
};
