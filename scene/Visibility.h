#pragma once

#include <OgrePrerequisites.h>

class Batches;

// What setVisible and isVisible act on: each node's own shown or hidden
// state, kept on the node (so it goes with it, and a name used again starts
// shown), and its entities' visible flags, which follow it. As the engine's
// SceneNode::setVisible(visible, cascade) does, a node shown or hidden takes
// every node below it along, at that moment: the last call that reached a
// node holds. So a child shown under a hidden group is shown, showing the
// group again shows everything below it (children hidden by themselves
// before included), and a node hung under a hidden group later keeps its
// own state. What batch draws an entity is the batches' (Batches.h), told
// of every change.
void showTree(Ogre::SceneNode& node, bool shown, Batches& batches);

// Whether the node was shown by the last call that reached it; a new node
// is shown.
bool isShown(const Ogre::Node& node);
