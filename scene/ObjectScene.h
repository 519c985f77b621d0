#pragma once

#include <OgreSceneManager.h>

// The engine's generic scene, but for the walk that finds what a camera
// sees: an object the engine would not draw (hidden, or with visibility
// flags outside the mask) is passed by without a look. The engine's own
// walk asks every attached object for its level of detail first, drawn or
// not, and the batches keep every object they draw out of the mask (see
// Batches.h): with ten thousand objects that was a tenth of a still frame.
// What is drawn, and the order it is queued in, are the engine's.
class ObjectScene : public Ogre::SceneManager
{
public:
    static const Ogre::String kTypeName;
    explicit ObjectScene(const Ogre::String& name) : Ogre::SceneManager(name) {}
    const Ogre::String& getTypeName() const override { return kTypeName; }
    void _findVisibleObjects(Ogre::Camera* camera, Ogre::VisibleObjectsBoundsInfo* visibleBounds,
                             bool onlyShadowCasters) override;
};

// Makes ObjectScenes for the root (Root::addSceneManagerFactory); it must
// outlive every scene it made, which the root destroys through it.
class ObjectSceneFactory : public Ogre::SceneManagerFactory
{
public:
    Ogre::SceneManager* createInstance(const Ogre::String& instanceName) override;
    void destroyInstance(Ogre::SceneManager* instance) override;

protected:
    void initMetaData() const override;
};
