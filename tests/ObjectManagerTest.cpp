#include "scene/ObjectManager.h"
#include "EngineEnvironment.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <set>

namespace
{
class ObjectManagerTest : public ::testing::Test
{
protected:
    void TearDown() override { Engine::clearObjects(); }

    Ogre::SceneNode* node(const std::string& name) { return Engine::scene->getSceneNode(name); }

    ObjectManager objects{Engine::scene};
};
} // namespace

TEST_F(ObjectManagerTest, LightsTheSceneFullWhite)
{
    EXPECT_EQ(Engine::scene->getAmbientLight(), Ogre::ColourValue(1, 1, 1, 1));
}

TEST_F(ObjectManagerTest, SameMeshTwiceGivesIndependentObjectsAtTheOrigin)
{
    objects.createObject("cube.mesh", "first");
    objects.createObject("cube.mesh", "second");

    for (const char* name : {"first", "second"})
    {
        Ogre::SceneNode* n = node(name);
        EXPECT_EQ(n->getParentSceneNode(), Engine::scene->getRootSceneNode()) << name;
        EXPECT_EQ(n->getPosition(), Ogre::Vector3::ZERO) << name;
        EXPECT_EQ(n->getOrientation(), Ogre::Quaternion::IDENTITY) << name;
        ASSERT_EQ(n->numAttachedObjects(), 1u) << name;
        EXPECT_EQ(n->getAttachedObject(0)->getMovableType(), "Entity");
    }
    EXPECT_NE(node("first")->getAttachedObject(0), node("second")->getAttachedObject(0));

    objects.setPosition("first", Ogre::Vector3(1, 2, 3));
    EXPECT_EQ(node("first")->getPosition(), Ogre::Vector3(1, 2, 3));
    EXPECT_EQ(node("second")->getPosition(), Ogre::Vector3::ZERO) << "moved together";
}

TEST_F(ObjectManagerTest, FailedCreationLeavesNothingBehind)
{
    objects.createObject("cube.mesh", "taken");
    const int entities = Engine::entityCount(), nodes = Engine::nodeCount();

    EXPECT_THROW(objects.createObject("nosuch.mesh", "fresh"), Ogre::Exception);
    EXPECT_FALSE(Engine::scene->hasSceneNode("fresh"));
    EXPECT_THROW(objects.createObject("sphere.mesh", "taken"), Ogre::Exception);
    EXPECT_THROW(objects.createObject("", "blank"), Ogre::Exception);

    EXPECT_EQ(Engine::entityCount(), entities) << "an entity was left attached to nothing";
    EXPECT_EQ(Engine::nodeCount(), nodes);
    EXPECT_EQ(node("taken")->numAttachedObjects(), 1u);
}

TEST_F(ObjectManagerTest, MovesAnyKnownNodeAndRejectsUnknownNames)
{
    Ogre::SceneNode* plain = Engine::scene->getRootSceneNode()->createChildSceneNode("plain");
    objects.setPosition("plain", Ogre::Vector3(-4, 5, 6));
    EXPECT_EQ(plain->getPosition(), Ogre::Vector3(-4, 5, 6));

    EXPECT_THROW(objects.setPosition("nobody", Ogre::Vector3(1, 1, 1)), Ogre::Exception);
    EXPECT_EQ(plain->getPosition(), Ogre::Vector3(-4, 5, 6));
}

TEST_F(ObjectManagerTest, ShippedMeshesAllLoadAndDraw)
{
    for (const char* mesh : {"cube.mesh", "sphere.mesh", "torus.mesh", "cone.mesh"})
    {
        objects.createObject(mesh, mesh);
        objects.setPosition(mesh, Ogre::Vector3(20, 15, 0)); // off-axis, so sides show too
        std::set<unsigned> colours;
        int lit = 0;
        for (unsigned p : Engine::frame())
        {
            if (p != 0)
            {
                ++lit;
                colours.insert(p);
            }
        }
        EXPECT_GT(lit, 500) << mesh << " is not drawn";
        // Under flat ambient light only coloured vertices show the form.
        EXPECT_GT(colours.size(), 2u) << mesh << " is drawn as a flat silhouette";
        Engine::clearObjects();
    }
}

// The engine's own primitives work by name too; they are plain white.
TEST_F(ObjectManagerTest, EngineBuiltInMeshesWorkByName)
{
    for (const char* mesh : {"Prefab_Cube", "Prefab_Sphere", "Prefab_Plane"})
    {
        EXPECT_NO_THROW(objects.createObject(mesh, mesh)) << mesh;
        EXPECT_TRUE(Engine::scene->hasSceneNode(mesh)) << mesh;
    }
}
