#include "scene/ObjectManager.h"
#include "CaseTable.h"
#include "EngineEnvironment.h"

#include <Ogre.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <utility>
#include <vector>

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

TEST_F(ObjectManagerTest, DestroyRemovesNodeChildrenAndEntitiesAndFreesTheName)
{
    objects.createObject("cube.mesh", "gone");
    objects.createObject("cube.mesh", "stays");
    Ogre::SceneNode* child = node("gone")->createChildSceneNode("gone/child");
    child->attachObject(Engine::scene->createEntity("sphere.mesh"));
    const int entities = Engine::entityCount(), nodes = Engine::nodeCount();

    objects.destroyObject("gone");
    EXPECT_FALSE(Engine::scene->hasSceneNode("gone"));
    EXPECT_FALSE(Engine::scene->hasSceneNode("gone/child"));
    EXPECT_EQ(Engine::entityCount(), entities - 2) << "an entity outlived its node";
    EXPECT_EQ(Engine::nodeCount(), nodes - 1);
    EXPECT_EQ(node("stays")->numAttachedObjects(), 1u);

    EXPECT_NO_THROW(objects.createObject("torus.mesh", "gone")) << "the name is not free again";
    EXPECT_THROW(objects.destroyObject("nobody"), Ogre::Exception);
}

// Nodes are remembered by name. A node that goes, by whatever road, must
// never be found again under its name: each case looks the node up, makes
// it go, lets another node take its memory, and makes a new node of the
// same name, which is the one the name must reach.
TEST_F(ObjectManagerTest, ANameReachesTheNodeThatHoldsItNowHoweverTheLastOneWent)
{
    const std::vector<std::pair<const char*, std::function<void()>>> ways{
        {"destroyObject", [&] { objects.destroyObject("n"); }},
        {"destroyObject of its parent",
         [&]
         {
             objects.setParent("n", "p");
             objects.destroyObject("p");
         }},
        {"the scene manager", [] { Engine::scene->destroySceneNode("n"); }},
        {"the engine, with its parent's children",
         [&]
         {
             objects.setParent("n", "p");
             Engine::scene->getSceneNode("p")->removeAndDestroyAllChildren();
         }},
        {"everything made since start", [] { Engine::clearObjects(); }},
    };
    for (const auto& way : ways)
    {
        objects.createObject("cube.mesh", "n");
        objects.createObject("cube.mesh", "p");
        objects.setPosition("n", Ogre::Vector3(1, 2, 3));
        way.second();
        Engine::clearObjects();
        Ogre::SceneNode* root = Engine::scene->getRootSceneNode();
        std::vector<Ogre::SceneNode*> decoys;
        for (int i = 0; i < 4; ++i)
            decoys.push_back(root->createChildSceneNode()); // into the memory just freed
        Ogre::SceneNode* fresh = root->createChildSceneNode("n");

        objects.setPosition("n", Ogre::Vector3(4, 5, 6));
        EXPECT_EQ(fresh->getPosition(), Ogre::Vector3(4, 5, 6)) << way.first;
        for (const Ogre::SceneNode* decoy : decoys)
            EXPECT_EQ(decoy->getPosition(), Ogre::Vector3::ZERO) << way.first;
        EXPECT_THROW(objects.getPosition("p"), Ogre::Exception) << way.first;
        Engine::clearObjects();
    }
}

// Two managers of one scene (the tests make several) both reach a node, and
// one that goes first leaves nothing of itself on the nodes it looked up.
TEST_F(ObjectManagerTest, AManagerThatGoesLeavesTheNodesItLookedUp)
{
    objects.createObject("cube.mesh", "shared");
    {
        ObjectManager other(Engine::scene);
        other.setPosition("shared", Ogre::Vector3(1, 0, 0));
        objects.setPosition("shared", Ogre::Vector3(2, 0, 0));
        EXPECT_EQ(other.getPosition("shared"), Ogre::Vector3(2, 0, 0));
        Engine::scene->destroySceneNode("shared");
        Engine::scene->getRootSceneNode()->createChildSceneNode()->createChildSceneNode();
        objects.createObject("cube.mesh", "shared");
        other.setPosition("shared", Ogre::Vector3(3, 0, 0));
        EXPECT_EQ(node("shared")->getPosition(), Ogre::Vector3(3, 0, 0)) << "a stale node moved";
    }
    EXPECT_EQ(node("shared")->getListener(), nullptr) << "the gone manager still listens";
    objects.setPosition("shared", Ogre::Vector3(4, 0, 0));
    EXPECT_EQ(node("shared")->getPosition(), Ogre::Vector3(4, 0, 0));
    objects.destroyObject("shared"); // calls into nothing that went
    EXPECT_FALSE(Engine::scene->hasSceneNode("shared"));
}

TEST_F(ObjectManagerTest, DestroyLeavesANodeThatCarriesTheCamera)
{
    Ogre::SceneNode* cameraNode = Engine::camera->getParentSceneNode();
    objects.destroyObject(cameraNode->getName());
    ASSERT_TRUE(Engine::scene->hasSceneNode(cameraNode->getName()));
    EXPECT_EQ(Engine::camera->getParentSceneNode(), cameraNode);

    // Nor a node with the camera further down.
    objects.createObject("cube.mesh", "rig");
    cameraNode->getParentSceneNode()->removeChild(cameraNode);
    node("rig")->addChild(cameraNode);
    objects.destroyObject("rig");
    EXPECT_TRUE(Engine::scene->hasSceneNode("rig"));
    node("rig")->removeChild(cameraNode);
    Engine::scene->getRootSceneNode()->addChild(cameraNode);
}

TEST_F(ObjectManagerTest, ReadsBackPositionsOfAnyNode)
{
    objects.createObject("cube.mesh", "box");
    EXPECT_EQ(objects.getPosition("box"), Ogre::Vector3::ZERO);
    objects.setPosition("box", Ogre::Vector3(1.5f, -2, 3));
    EXPECT_EQ(objects.getPosition("box"), Ogre::Vector3(1.5f, -2, 3));
    EXPECT_EQ(objects.getPosition(Engine::camera->getParentSceneNode()->getName()),
              Ogre::Vector3(0, 0, -100));
    EXPECT_THROW(objects.getPosition("nobody"), Ogre::Exception);
}

namespace
{
struct TurnCase
{
    float yaw, pitch, roll;
    Ogre::Vector3 x, z; // where the node's own +x and +z axes point afterwards
};

void PrintTo(const TurnCase& c, std::ostream* os)
{
    *os << "yaw " << c.yaw << " pitch " << c.pitch << " roll " << c.roll;
}

using Orientations = CaseTable<ObjectManagerTest, TurnCase>;
} // namespace

// Yaw about world +y first, then pitch about the turned x axis, then roll
// about the turned z axis; every angle turns counter-clockwise looking
// down its axis from the positive side.
TEST_P(Orientations, YawThenPitchThenRollInDegrees)
{
    const TurnCase& c = GetParam();
    objects.createObject("cube.mesh", "turned");
    objects.setOrientation("turned", Ogre::Degree(c.yaw), Ogre::Degree(c.pitch),
                           Ogre::Degree(c.roll));
    const Ogre::Quaternion q = node("turned")->getOrientation();
    EXPECT_TRUE((q * Ogre::Vector3::UNIT_X).positionEquals(c.x, 1e-4f))
        << q * Ogre::Vector3::UNIT_X;
    EXPECT_TRUE((q * Ogre::Vector3::UNIT_Z).positionEquals(c.z, 1e-4f))
        << q * Ogre::Vector3::UNIT_Z;
}

const float kHalf = std::sqrt(0.5f);
INSTANTIATE_TEST_SUITE_P(
    Angles, Orientations,
    ::testing::Values(
        TurnCase{0, 0, 0, Ogre::Vector3::UNIT_X, Ogre::Vector3::UNIT_Z},
        TurnCase{90, 0, 0, Ogre::Vector3::NEGATIVE_UNIT_Z, Ogre::Vector3::UNIT_X},
        TurnCase{0, 90, 0, Ogre::Vector3::UNIT_X, Ogre::Vector3::NEGATIVE_UNIT_Y},
        TurnCase{0, 0, 90, Ogre::Vector3::UNIT_Y, Ogre::Vector3::UNIT_Z},
        // pitch after yaw tilts the turned z axis, not the world's
        TurnCase{90, 90, 0, Ogre::Vector3::NEGATIVE_UNIT_Z, Ogre::Vector3::NEGATIVE_UNIT_Y},
        // roll last spins about the node's own (turned) z axis
        TurnCase{90, 0, 90, Ogre::Vector3::UNIT_Y, Ogre::Vector3::UNIT_X},
        TurnCase{45, 0, 0, {kHalf, 0, -kHalf}, {kHalf, 0, kHalf}},
        TurnCase{-90, 0, 0, Ogre::Vector3::UNIT_Z, Ogre::Vector3::NEGATIVE_UNIT_X},
        // whole turns change nothing, however many
        TurnCase{360 * 1000 + 90, 0, 0, Ogre::Vector3::NEGATIVE_UNIT_Z, Ogre::Vector3::UNIT_X}),
    caseName);

TEST_F(ObjectManagerTest, OrientationReplacesTheLastOneAndScaleIsPerAxis)
{
    objects.createObject("cube.mesh", "box");
    objects.setOrientation("box", Ogre::Degree(30), Ogre::Degree(20), Ogre::Degree(10));
    objects.setOrientation("box", Ogre::Degree(0), Ogre::Degree(0), Ogre::Degree(0));
    EXPECT_TRUE(
        node("box")->getOrientation().equals(Ogre::Quaternion::IDENTITY, Ogre::Degree(0.5f)));

    objects.setScale("box", Ogre::Vector3(2, 0.5f, 3));
    EXPECT_EQ(node("box")->getScale(), Ogre::Vector3(2, 0.5f, 3));
    objects.setScale("box", Ogre::Vector3(1, 1, 1));
    EXPECT_EQ(node("box")->getScale(), Ogre::Vector3(1, 1, 1)) << "scales multiplied";
    EXPECT_THROW(objects.setScale("nobody", Ogre::Vector3(1, 1, 1)), Ogre::Exception);
    EXPECT_THROW(
        objects.setOrientation("nobody", Ogre::Degree(0), Ogre::Degree(0), Ogre::Degree(0)),
        Ogre::Exception);
}

// Seen from the camera (looking along +z) an unturned cube shows one face;
// turned by 45 degrees it shows two, and scaled wider it covers more.
TEST_F(ObjectManagerTest, TurnedCubeShowsTwoFacesAndScaleWidensIt)
{
    auto colours = [](const std::vector<unsigned>& frame)
    {
        std::set<unsigned> seen;
        for (unsigned p : frame)
            if (p != 0)
                seen.insert(p);
        return seen.size();
    };
    auto lit = [](const std::vector<unsigned>& frame)
    { return std::count_if(frame.begin(), frame.end(), [](unsigned p) { return p != 0; }); };
    objects.createObject("cube.mesh", "box");
    EXPECT_EQ(colours(Engine::frame()), 1u) << "the face towards the camera should be all there is";
    objects.setOrientation("box", Ogre::Degree(45), Ogre::Degree(0), Ogre::Degree(0));
    EXPECT_EQ(colours(Engine::frame()), 2u);
    objects.setOrientation("box", Ogre::Degree(0), Ogre::Degree(0), Ogre::Degree(0));
    const auto before = lit(Engine::frame());
    objects.setScale("box", Ogre::Vector3(2, 1, 1));
    EXPECT_NEAR(double(lit(Engine::frame())) / double(before), 2.0, 0.1);
    objects.setScale("box", Ogre::Vector3(0, 0, 0));
    EXPECT_EQ(lit(Engine::frame()), 0) << "a cube of size 0 is still drawn";
    objects.setScale("box", Ogre::Vector3(-1, 1, 1)); // a mirror image draws its outside
    EXPECT_EQ(lit(Engine::frame()), before);
}
