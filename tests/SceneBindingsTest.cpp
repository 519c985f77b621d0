#include "EngineEnvironment.h"
#include "LuaGlobal.h"
#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"

#include <Ogre.h>
#include <gtest/gtest.h>
#include <lua.hpp>

// The scene functions beyond createObject and setPosition, called from Lua
// with every kind of argument list. Each case runs as a chunk that goes on
// after the call; none may raise an error or leave anything on the stack.

namespace
{
class Bindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        scripts->setObjectManager(&objects);
        objects.createObject("cube.mesh", "m"); // the node the calls act on
        objects.createObject("cube.mesh", "7"); // a node whose name is a number
        scripts->execute("function show(...) return select('#', ...) .. ':' .."
                         " table.concat({...}, ' ') end");
    }
    void TearDown() override
    {
        scripts->execute("after = nil got = nil show = nil");
        scripts->setObjectManager(nullptr);
        Engine::clearObjects();
    }

    // Runs the chunk, then checks that the script went on after it.
    void runAndGoOn(const std::string& chunk)
    {
        lua_State* L = scripts->state();
        const int top = lua_gettop(L);
        scripts->execute(chunk + "; after = 'ran on'");
        EXPECT_EQ(global("after"), "ran on") << "a failed call must return to the script";
        EXPECT_EQ(lua_gettop(L), top);
        scripts->execute("after = nil");
    }

    std::string global(const char* name) { return globalText(scripts->state(), name); }

    Ogre::SceneNode* node(const char* name) { return Engine::scene->getSceneNode(name); }

    ObjectManager objects{Engine::scene};
    ScriptManager* scripts = ScriptManager::instance();
};

std::string cameraNode()
{
    return Engine::camera->getParentSceneNode()->getName();
}
} // namespace

// ---- destroyObject -----------------------------------------------------------

struct DestroyCase
{
    const char* chunk;
    const char* node; // the node to look for afterwards
    bool removed;     // whether it and its entity are gone
};

void PrintTo(const DestroyCase& c, std::ostream* os)
{
    *os << c.chunk;
}

class DestroyObjectCalls : public Bindings, public ::testing::WithParamInterface<DestroyCase>
{
};

TEST_P(DestroyObjectCalls, RemoveOnlyWithOneUsableName)
{
    const int entities = Engine::entityCount();
    runAndGoOn(GetParam().chunk);
    EXPECT_EQ(Engine::scene->hasSceneNode(GetParam().node), !GetParam().removed);
    EXPECT_EQ(Engine::entityCount(), entities - (GetParam().removed ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, DestroyObjectCalls,
    ::testing::Values(DestroyCase{"destroyObject('m')", "m", true},
                      DestroyCase{"destroyObject(7)", "7", true}, // numbers are names too
                      DestroyCase{"assert(select('#', destroyObject('m')) == 0)", "m", true},
                      DestroyCase{"destroyObject('m') createObject('cone.mesh', 'm')"
                                  " destroyObject('m')",
                                  "m", true}, // the name is free at once
                      DestroyCase{"destroyObject('m', 'extra')", "m", false},
                      DestroyCase{"destroyObject()", "m", false},
                      DestroyCase{"destroyObject('nosuch')", "m", false},
                      DestroyCase{"destroyObject(nil)", "m", false},
                      DestroyCase{"destroyObject({})", "m", false},
                      DestroyCase{"destroyObject('m\\0')", "m", false}, // a NUL byte: unusable
                      DestroyCase{"destroyObject('m\\0tail')", "m", false},
                      // the engine's own root node holds the camera too
                      DestroyCase{"destroyObject('Ogre/SceneRoot')", "m", false}));

TEST_F(Bindings, DestroyObjectLeavesTheCameraNode)
{
    runAndGoOn("destroyObject('" + cameraNode() + "')");
    ASSERT_TRUE(Engine::scene->hasSceneNode(cameraNode()));
    EXPECT_EQ(Engine::camera->getParentSceneNode()->getName(), cameraNode());
}

// ---- setOrientation ----------------------------------------------------------

struct TurnCase
{
    const char* chunk;
    Ogre::Quaternion expected; // node "m" starts unturned
};

void PrintTo(const TurnCase& c, std::ostream* os)
{
    *os << c.chunk;
}

class SetOrientationCalls : public Bindings, public ::testing::WithParamInterface<TurnCase>
{
};

// The tolerance is about the finest the float comparison can tell apart.
TEST_P(SetOrientationCalls, ConvertsLikeSetPositionAndIgnoresBadCalls)
{
    runAndGoOn(GetParam().chunk);
    const Ogre::Quaternion q = node("m")->getOrientation();
    EXPECT_TRUE(q.equals(GetParam().expected, Ogre::Degree(0.05f))) << q;
}

const Ogre::Quaternion kYaw90(Ogre::Degree(90), Ogre::Vector3::UNIT_Y);
const Ogre::Quaternion kPitch90(Ogre::Degree(90), Ogre::Vector3::UNIT_X);
const Ogre::Quaternion kUnturned = Ogre::Quaternion::IDENTITY;
// 30,000 turns and 45.5 degrees: a float holds 10800046 at best.
const Ogre::Quaternion kYaw45Half(Ogre::Degree(45.5f), Ogre::Vector3::UNIT_Y);
const Ogre::Quaternion kPitchMinus45Half(Ogre::Degree(-45.5f), Ogre::Vector3::UNIT_X);

INSTANTIATE_TEST_SUITE_P(
    Arguments, SetOrientationCalls,
    ::testing::Values(TurnCase{"setOrientation('m', 90, 0, 0)", kYaw90},
                      TurnCase{"setOrientation('m', 0, 90, 0)", kPitch90},
                      TurnCase{"setOrientation('m', 90, 90, 0)", kYaw90* kPitch90},
                      TurnCase{"setOrientation('m', '90', ' 0x0 ', '0')", kYaw90},
                      TurnCase{"setOrientation('m', 'abc', 90, {})", kPitch90}, // text reads as 0
                      TurnCase{"setOrientation('m', 450, 0, -360)", kYaw90},
                      TurnCase{"setOrientation('m', 10800045.5, 0, 0)", kYaw45Half},
                      TurnCase{"setOrientation('m', 0, -10800045.5, 0)", kPitchMinus45Half},
                      TurnCase{"setOrientation('m', 90, 0, 0, 'extra')", kYaw90},
                      TurnCase{"setOrientation('m', 90, 0)", kUnturned},
                      TurnCase{"setOrientation('m')", kUnturned},
                      TurnCase{"setOrientation('m', 0/0, 0, 0)", kUnturned},
                      TurnCase{"setOrientation('m', 90, math.huge, 0)", kUnturned},
                      TurnCase{"setOrientation('m', 90, 0, 1e300)", kUnturned},
                      TurnCase{"setOrientation('nosuch', 90, 0, 0)", kUnturned},
                      TurnCase{"setOrientation(nil, 90, 0, 0)", kUnturned},
                      TurnCase{"setOrientation('m\\0', 90, 0, 0)", kUnturned}));

// ---- setScale ----------------------------------------------------------------

struct ScaleCase
{
    const char* chunk;
    Ogre::Vector3 expected; // node "m" starts at scale 1
};

void PrintTo(const ScaleCase& c, std::ostream* os)
{
    *os << c.chunk;
}

class SetScaleCalls : public Bindings, public ::testing::WithParamInterface<ScaleCase>
{
};

TEST_P(SetScaleCalls, ConvertsLikeSetPositionAndIgnoresBadCalls)
{
    runAndGoOn(GetParam().chunk);
    EXPECT_EQ(node("m")->getScale(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SetScaleCalls,
    ::testing::Values(ScaleCase{"setScale('m', 2, 3, 4)", {2, 3, 4}},
                      ScaleCase{"setScale('m', '2', '0.5', '1e1')", {2, 0.5f, 10}},
                      ScaleCase{"setScale('m', 2, 2, 2) setScale('m', 3, 3, 3)", {3, 3, 3}},
                      ScaleCase{"setScale('m', 0, 0, 0)", {0, 0, 0}},
                      ScaleCase{"setScale('m', -1, 1, 1)", {-1, 1, 1}}, // a mirror image
                      ScaleCase{"setScale('m', 'abc', 2, 2)", {0, 2, 2}},
                      ScaleCase{"setScale('m', 2, 2, 2, 9)", {2, 2, 2}},
                      ScaleCase{"setScale('m', 2, 2)", {1, 1, 1}},
                      ScaleCase{"setScale('m', math.huge, 1, 1)", {1, 1, 1}},
                      ScaleCase{"setScale('m', 1, 0/0, 1)", {1, 1, 1}},
                      ScaleCase{"setScale('m', 1, 1, 1e39)", {1, 1, 1}},
                      ScaleCase{"setScale('nosuch', 2, 2, 2)", {1, 1, 1}},
                      ScaleCase{"setScale({}, 2, 2, 2)", {1, 1, 1}},
                      ScaleCase{"setScale('m\\0', 2, 2, 2)", {1, 1, 1}}));

// ---- getPosition -------------------------------------------------------------

struct ReadCase
{
    const char* chunk; // sets got from show(...): the count, a colon, the values
    const char* got;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.chunk;
}

class GetPositionCalls : public Bindings, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P(GetPositionCalls, ThreeNumbersOrNothing)
{
    runAndGoOn(GetParam().chunk);
    EXPECT_EQ(global("got"), GetParam().got);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, GetPositionCalls,
    ::testing::Values(
        ReadCase{"got = show(getPosition('m'))", "3:0 0 0"},
        ReadCase{"setPosition('m', 1.5, -2, 1e6) got = show(getPosition('m'))", "3:1.5 -2 1000000"},
        ReadCase{"setPosition(7, '4', '5', '6') got = show(getPosition(7))", "3:4 5 6"},
        ReadCase{"setPosition('m', 1, 2, 3) got = show(getPosition('m', 'extra', {}))", "3:1 2 3"},
        ReadCase{"local x, y, z = getPosition('m') got = show(type(x), type(y), type(z))",
                 "3:number number number"},
        ReadCase{"got = show(getPosition('nosuch'))", "0:"},
        ReadCase{"got = show(getPosition())", "0:"}, ReadCase{"got = show(getPosition(nil))", "0:"},
        ReadCase{"got = show(getPosition({}))", "0:"},
        ReadCase{"got = show(getPosition('m\\0'))", "0:"},
        ReadCase{"destroyObject('m') got = show(getPosition('m'))", "0:"}));

TEST_F(Bindings, GetPositionReadsTheCameraNode)
{
    runAndGoOn("got = show(getPosition('" + cameraNode() + "'))");
    EXPECT_EQ(global("got"), "3:0 0 -100");
}

// Every scene function is an ordinary global; without an object manager
// (before start-up ends, after shutdown begins) each does nothing.
TEST_F(Bindings, WithoutAnObjectManagerEveryCallDoesNothing)
{
    scripts->setObjectManager(nullptr);
    runAndGoOn("createObject('cube.mesh', 'n') destroyObject('m') setPosition('m', 1, 2, 3)"
               " setOrientation('m', 90, 0, 0) setScale('m', 2, 2, 2)"
               " got = show(getPosition('m'))");
    EXPECT_EQ(global("got"), "0:");
    EXPECT_FALSE(Engine::scene->hasSceneNode("n"));
    EXPECT_EQ(node("m")->getPosition(), Ogre::Vector3::ZERO);
    EXPECT_EQ(node("m")->getScale(), Ogre::Vector3(1, 1, 1));
    EXPECT_EQ(node("m")->getOrientation(), Ogre::Quaternion::IDENTITY);
}

// What the README says of the camera: it starts as yaw 180 (looking along
// +z), and a positive pitch from there looks up.
TEST_F(Bindings, TheCameraNodeTurnsLikeAnyNode)
{
    Ogre::SceneNode* camera = Engine::camera->getParentSceneNode();
    const Ogre::Quaternion start = camera->getOrientation();
    runAndGoOn("setOrientation('" + cameraNode() + "', 180, 0, 0)");
    EXPECT_TRUE(camera->getOrientation().equals(start, Ogre::Degree(0.5f)))
        << camera->getOrientation() << " against " << start;
    runAndGoOn("setOrientation('" + cameraNode() + "', 180, 20, 0)");
    const Ogre::Vector3 view = Engine::camera->getDerivedDirection();
    EXPECT_TRUE(view.positionEquals(Ogre::Vector3(0, std::sin(Ogre::Degree(20).valueRadians()),
                                                  std::cos(Ogre::Degree(20).valueRadians())),
                                    1e-4f))
        << view;
    camera->setOrientation(start);
}
