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

// The scene's only light is a full white ambient light, and the shipped
// materials take their ambient colour from the mesh, so the face the camera
// looks at shows the colour baked into it: the cube's -z face is
// (0.95, 0.85, 0.10), up to the rounding of 8-bit colour channels.
TEST_F(ObjectManagerTest, FullWhiteAmbientLightShowsTheMeshesOwnColours)
{
    Engine::scene->setAmbientLight(Ogre::ColourValue::Black);
    ObjectManager lighting(Engine::scene);
    lighting.createObject("cube.mesh", "lit");
    const int cx = int(Engine::window->getWidth() / 2), cy = int(Engine::window->getHeight() / 2);
    const unsigned p = Engine::pixelAt(cx, cy);
    const int rgb[] = {int(p >> 16), int(p >> 8 & 255), int(p & 255)};
    const float baked[] = {0.95f, 0.85f, 0.10f};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(rgb[i], baked[i] * 255, 3) << "channel " << i << " of " << std::hex << p;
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
