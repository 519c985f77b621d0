#include "script/SceneBindings.h"
#include "CaseTable.h"
#include "EndsWith.h"
#include "ScriptFixture.h"

#include <OgreMaterialManager.h>
#include <OgreTechnique.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

// The scene functions beyond createObject, called from Lua with every kind
// of argument list. Each case runs as a chunk that goes on after the call;
// none may raise an error or leave anything on the stack.

namespace
{
constexpr double kPi = 3.14159265358979323846;

// The turn setOrientation's three angles describe.
Ogre::Quaternion turnOf(double yaw, double pitch, double roll)
{
    const auto about = [](double degrees, const Ogre::Vector3& axis)
    { return Ogre::Quaternion(Ogre::Radian(Ogre::Real(degrees * kPi / 180)), axis); };
    return about(yaw, Ogre::Vector3::UNIT_Y) * about(pitch, Ogre::Vector3::UNIT_X) *
           about(roll, Ogre::Vector3::UNIT_Z);
}

// The angle in degrees between two turns, precise for small angles.
double degreesBetween(const Ogre::Quaternion& a, const Ogre::Quaternion& b)
{
    const double aw = a.w, ax = a.x, ay = a.y, az = a.z;
    const double bw = b.w, bx = b.x, by = b.y, bz = b.z;
    // the turn from a to b: conj(a) * b
    const double w = aw * bw + ax * bx + ay * by + az * bz;
    const double x = aw * bx - ax * bw - ay * bz + az * by;
    const double y = aw * by + ax * bz - ay * bw - az * bx;
    const double z = aw * bz - ax * by + ay * bx - az * bw;
    return 2 * std::atan2(std::sqrt(x * x + y * y + z * z), std::fabs(w)) * 180 / kPi;
}

Ogre::MaterialPtr materialOf(const char* name)
{
    auto* entity =
        static_cast<Ogre::Entity*>(Engine::scene->getSceneNode(name)->getAttachedObject(0));
    return entity->getSubEntity(0)->getMaterial();
}

// The colour a material's diffuse part gives, as r g b.
Ogre::Vector3 diffuseOf(const Ogre::MaterialPtr& material)
{
    const Ogre::ColourValue c = material->getTechnique(0)->getPass(0)->getDiffuse();
    return {c.r, c.g, c.b};
}

} // namespace

// ---- The three setters: one table of conversions ------------------------------

// setPosition, setOrientation and setScale share the node name and number
// conversions: each case runs with each of them.
struct Conversion
{
    const char* node;                      // the first argument, as Lua source
    const char* numbers;                   // the arguments after it
    const char* checked;                   // the node to look at afterwards
    std::optional<Ogre::Vector3> expected; // nullopt: nothing changes
};

void PrintTo(const Conversion& c, std::ostream* os)
{
    *os << c.node << ", " << c.numbers;
}

struct Setter
{
    const char* name;
    Ogre::Vector3 untouched; // the value of a node no call has changed
    // Whether the node holds the value, as this setter reads it.
    bool (*holds)(const Ogre::SceneNode* node, const Ogre::Vector3& value);
};

void PrintTo(const Setter& s, std::ostream* os)
{
    *os << s.name;
}

const Setter kSetters[] = {
    {"setPosition", Ogre::Vector3::ZERO,
     [](const Ogre::SceneNode* n, const Ogre::Vector3& v) { return n->getPosition() == v; }},
    {"setOrientation", Ogre::Vector3::ZERO,
     [](const Ogre::SceneNode* n, const Ogre::Vector3& v)
     { return degreesBetween(n->getOrientation(), turnOf(v.x, v.y, v.z)) < 1e-3; }},
    {"setScale", Ogre::Vector3::UNIT_SCALE,
     [](const Ogre::SceneNode* n, const Ogre::Vector3& v) { return n->getScale() == v; }},
};

const Conversion kConversions[] = {
    {"'m'", "1, 2, 3", "m", Ogre::Vector3(1, 2, 3)},
    {"'m'", "-1.5, 0.25, 100", "m", Ogre::Vector3(-1.5f, 0.25f, 100)},
    {"'m'", "'1', '2', '3'", "m", Ogre::Vector3(1, 2, 3)}, // numeric text converts
    {"'m'", "' 0x10 ', '1e1', '-2'", "m", Ogre::Vector3(16, 10, -2)},
    {"'m'", "'abc', 2, 3", "m", Ogre::Vector3(0, 2, 3)}, // other text reads as 0
    {"'m'", "{}, nil, true", "m", Ogre::Vector3(0, 0, 0)},
    {"'m'", "1, 2, 3, 4, 'five'", "m", Ogre::Vector3(1, 2, 3)}, // the rest is ignored
    {"7", "1, 2, 3", "7", Ogre::Vector3(1, 2, 3)},              // numbers are names too
    {"'m'", "1, 2", "m", std::nullopt},
    {"'m'", "", "m", std::nullopt},
    {"'m'", "0/0, 2, 3", "m", std::nullopt},
    {"'m'", "1, math.huge, 3", "m", std::nullopt},
    {"'m'", "1, 2, -1e300", "m", std::nullopt},
    {"'m'", "1, 2, 1e39", "m", std::nullopt}, // beyond the float range
    {"'nosuch'", "1, 2, 3", "m", std::nullopt},
    {"nil", "1, 2, 3", "m", std::nullopt},
    {"{}", "1, 2, 3", "m", std::nullopt},
    {"'m\\0'", "1, 2, 3", "m", std::nullopt}, // a NUL byte: unusable
    {"'m\\0other'", "1, 2, 3", "m", std::nullopt},
};

class SetterCalls : public ScriptTest,
                    public ::testing::WithParamInterface<std::tuple<Setter, Conversion>>
{
};

TEST_P(SetterCalls, ConvertLikeLuaAndIgnoreBadCalls)
{
    const auto& [setter, c] = GetParam();
    const std::string numbers = *c.numbers ? std::string(", ") + c.numbers : "";
    runAndGoOn(std::string(setter.name) + "(" + c.node + numbers + ")");
    const Ogre::SceneNode* checked = node(c.checked);
    const Ogre::Vector3 expected = c.expected.value_or(setter.untouched);
    EXPECT_TRUE(setter.holds(checked, expected))
        << "expected " << expected << "; position " << checked->getPosition() << ", turn "
        << checked->getOrientation() << ", scale " << checked->getScale();
}

INSTANTIATE_TEST_SUITE_P(Arguments, SetterCalls,
                         ::testing::Combine(::testing::ValuesIn(kSetters),
                                            ::testing::ValuesIn(kConversions)),
                         caseName);

// ---- What each setter does -------------------------------------------------------

struct TurnCase
{
    const char* chunk;
    Ogre::Quaternion expected; // node "m" starts unturned
};

using SetOrientationCalls = CaseTable<ScriptTest, TurnCase>;

TEST_P(SetOrientationCalls, TurnYawThenPitchThenRoll)
{
    runAndGoOn(GetParam().chunk);
    const Ogre::Quaternion q = node("m")->getOrientation();
    EXPECT_LT(degreesBetween(q, GetParam().expected), 0.01) << q;
}

const Ogre::Quaternion kYaw90(Ogre::Degree(90), Ogre::Vector3::UNIT_Y);
const Ogre::Quaternion kPitch90(Ogre::Degree(90), Ogre::Vector3::UNIT_X);

INSTANTIATE_TEST_SUITE_P(
    Turns, SetOrientationCalls,
    ::testing::Values(TurnCase{"setOrientation('m', 90, 0, 0)", kYaw90},
                      TurnCase{"setOrientation('m', 0, 90, 0)", kPitch90},
                      TurnCase{"setOrientation('m', 90, 90, 0)", kYaw90* kPitch90},
                      TurnCase{"setOrientation('m', 450, 0, -360)", kYaw90},
                      // 30,000 turns and 45.5 degrees: a float holds 10800046 at best
                      TurnCase{"setOrientation('m', 10800045.5, 0, 0)", turnOf(45.5, 0, 0)},
                      TurnCase{"setOrientation('m', 0, -10800045.5, 0)", turnOf(0, -45.5, 0)},
                      TurnCase{"setOrientation('m', 0, 90, 0) setOrientation('m', 90, 0, 0)",
                               kYaw90}), // a turn replaces the one before
    caseName);

struct ScaleCase
{
    const char* chunk;
    Ogre::Vector3 expected; // node "m" starts at scale 1
};

using SetScaleCalls = CaseTable<ScriptTest, ScaleCase>;

TEST_P(SetScaleCalls, AnySizeAlongTheNodesAxes)
{
    runAndGoOn(GetParam().chunk);
    EXPECT_EQ(node("m")->getScale(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SetScaleCalls,
    ::testing::Values(ScaleCase{"setScale('m', 2, 2, 2) setScale('m', 3, 3, 3)", {3, 3, 3}},
                      ScaleCase{"setScale('m', 0, 0, 0)", {0, 0, 0}},
                      ScaleCase{"setScale('m', -1, 1, 1)", {-1, 1, 1}}), // a mirror image
    caseName);

// ---- createObject, createGroup and destroyObject -----------------------------

// The calls that make or remove a node, with every kind of argument list:
// the node looked at afterwards, whether it is there, how many entities the
// call added (or took away), and whether it made that node, new, at the
// origin under the scene, with the call's entities attached.
struct NodeCallCase
{
    const char* chunk;
    const char* node;
    bool there;       // the node exists afterwards
    int entityChange; // entities made (1), removed (-1) or neither
    bool made;        // the node is new
};

using NodeCalls = CaseTable<ScriptTest, NodeCallCase>;

TEST_P(NodeCalls, ActOnlyWithUsableNames)
{
    const NodeCallCase& c = GetParam();
    const int entities = Engine::entityCount();
    const bool existed = Engine::scene->hasSceneNode(c.node);
    runAndGoOn(c.chunk);
    EXPECT_EQ(Engine::scene->hasSceneNode(c.node), c.there);
    EXPECT_EQ(Engine::entityCount(), entities + c.entityChange);
    if (c.made)
    {
        ASSERT_FALSE(existed);
        ASSERT_TRUE(Engine::scene->hasSceneNode(c.node));
        Ogre::SceneNode* made = node(c.node);
        EXPECT_EQ(made->numAttachedObjects(), unsigned(c.entityChange)) << "a group draws nothing";
        EXPECT_EQ(made->getParent(), Engine::scene->getRootSceneNode());
        EXPECT_EQ(made->getPosition(), Ogre::Vector3::ZERO);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, NodeCalls,
    ::testing::Values(
        // createObject: exactly two usable names
        NodeCallCase{"createObject('cube.mesh', 'n1')", "n1", true, 1, true},
        NodeCallCase{"createObject('cube.mesh', 42)", "42", true, 1, true}, // numbers are names too
        NodeCallCase{"local r = createObject('sphere.mesh', 'n2'); assert(r == nil)", "n2", true, 1,
                     true},
        NodeCallCase{"createObject('cube.mesh')", "cube.mesh", false, 0, false},
        NodeCallCase{"createObject('cube.mesh', 'n3', 'extra')", "n3", false, 0, false},
        NodeCallCase{"createObject()", "n4", false, 0, false},
        NodeCallCase{"createObject('nosuch.mesh', 'n5')", "n5", false, 0, false},
        NodeCallCase{"createObject('cube.mesh', 'm')", "m", true, 0, false}, // name in use
        NodeCallCase{"createObject(nil, 'n6')", "n6", false, 0, false},
        NodeCallCase{"createObject({}, 'n7')", "n7", false, 0, false},
        NodeCallCase{"createObject(print, 'n8')", "n8", false, 0, false},
        NodeCallCase{"createObject(true, 'n9')", "n9", false, 0, false},
        NodeCallCase{"createObject(coroutine.create(print), 'n10')", "n10", false, 0, false},
        NodeCallCase{"createObject(io.stdout, 'n11')", "n11", false, 0, false},
        NodeCallCase{"createObject('cube.mesh', nil)", "nil", false, 0, false},
        NodeCallCase{"createObject('cube.mesh', {})", "n12", false, 0, false},
        NodeCallCase{"createObject('cube.mesh', function() end)", "n13", false, 0, false},
        // a NUL byte would cut the name short, and the shorter one may be taken
        NodeCallCase{"createObject('cube.mesh', 'n14\\0tail')", "n14", false, 0, false},
        NodeCallCase{"createObject('cube.mesh\\0', 'n15')", "n15", false, 0, false},
        // createGroup: exactly one free name
        NodeCallCase{"createGroup('g')", "g", true, 0, true},
        NodeCallCase{"createGroup(5)", "5", true, 0, true}, // numbers are names too
        NodeCallCase{"assert(select('#', createGroup('g')) == 0)", "g", true, 0, true},
        NodeCallCase{"createGroup('m')", "m", true, 0, false}, // in use: the cube stays
        NodeCallCase{"createGroup('g', 'extra')", "g", false, 0, false},
        NodeCallCase{"createGroup()", "g", false, 0, false},
        NodeCallCase{"createGroup(nil)", "g", false, 0, false},
        NodeCallCase{"createGroup({})", "g", false, 0, false},
        NodeCallCase{"createGroup('g\\0tail')", "g", false, 0, false},
        // destroyObject: exactly one usable name
        NodeCallCase{"destroyObject('m')", "m", false, -1, false},
        NodeCallCase{"destroyObject(7)", "7", false, -1, false}, // numbers are names too
        NodeCallCase{"assert(select('#', destroyObject('m')) == 0)", "m", false, -1, false},
        NodeCallCase{"destroyObject('m') createObject('cone.mesh', 'm') destroyObject('m')", "m",
                     false, -1, false}, // the name is free at once
        NodeCallCase{"destroyObject('m', 'extra')", "m", true, 0, false},
        NodeCallCase{"destroyObject()", "m", true, 0, false},
        NodeCallCase{"destroyObject('nosuch')", "m", true, 0, false},
        NodeCallCase{"destroyObject(nil)", "m", true, 0, false},
        NodeCallCase{"destroyObject({})", "m", true, 0, false},
        NodeCallCase{"destroyObject('m\\0')", "m", true, 0, false}, // a NUL byte: unusable
        NodeCallCase{"destroyObject('m\\0tail')", "m", true, 0, false},
        // the engine's own root node holds the camera too
        NodeCallCase{"destroyObject('Ogre/SceneRoot')", "m", true, 0, false}),
    caseName);

TEST_F(ScriptTest, DestroyObjectLeavesTheCameraNode)
{
    const std::string camera = cameraNode()->getName();
    runAndGoOn("destroyObject('" + camera + "')");
    ASSERT_TRUE(Engine::scene->hasSceneNode(camera));
    EXPECT_EQ(cameraNode()->getName(), camera);
}

// A moon that hangs on its planet goes with it, and its colour material
// goes once nothing wears it.
TEST_F(ScriptTest, DestroyObjectTakesTheChildrenAndTheirColours)
{
    runAndGoOn("createObject('sphere.mesh', 'moon') setParent('moon', 'm')"
               " setColour('moon', 0.1, 0.2, 0.3)");
    const std::string colour = materialOf("moon")->getName();
    ASSERT_TRUE(Ogre::MaterialManager::getSingleton().resourceExists(
        colour, Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME));
    runAndGoOn("destroyObject('m')");
    EXPECT_FALSE(Engine::scene->hasSceneNode("moon"));
    EXPECT_FALSE(Ogre::MaterialManager::getSingleton().resourceExists(
        colour, Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME))
        << "the colour outlived every object that wore it";
}

// ---- The getters -------------------------------------------------------------

struct ReadCase
{
    const char* chunk; // sets got from show(...): the count, a colon, the values
    const char* got;
};

using GetterCalls = CaseTable<ScriptTest, ReadCase>;

TEST_P(GetterCalls, TheValuesOrNothing)
{
    runAndGoOn(GetParam().chunk);
    EXPECT_EQ(global("got"), GetParam().got);
}

INSTANTIATE_TEST_SUITE_P(
    Position, GetterCalls,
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
        ReadCase{"destroyObject('m') got = show(getPosition('m'))", "0:"},
        ReadCase{"got = show(getPosition('PlayerCamNode'))", "3:0 0 -100"}),
    caseName);

// Angles read back to three decimals (the rounding hides float noise).
INSTANTIATE_TEST_SUITE_P(
    Orientation, GetterCalls,
    ::testing::Values(
        ReadCase{"got = show(getOrientation('m'))", "3:0 0 0"},
        ReadCase{"setOrientation('m', 30, -20, 10) local y, p, r = getOrientation('m')"
                 " got = string.format('%.3f %.3f %.3f', y, p, r)",
                 "30.000 -20.000 10.000"},
        ReadCase{"setOrientation(7, 400, 0, -370) local y, p, r = getOrientation(7, 'extra')"
                 " got = string.format('%.3f %.3f %.3f', y, p, r)",
                 "40.000 0.000 -10.000"}, // whole turns make no difference
        ReadCase{"local y, p, r = getOrientation('PlayerCamNode')"
                 " got = string.format('%.3f %.3f %.3f', math.abs(y), p, r)",
                 "180.000 0.000 0.000"}, // the camera starts turned to look along +z
        ReadCase{"got = show(getOrientation('nosuch'))", "0:"},
        ReadCase{"got = show(getOrientation())", "0:"},
        ReadCase{"got = show(getOrientation({}))", "0:"},
        ReadCase{"got = show(getOrientation('m\\0'))", "0:"}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Scale, GetterCalls,
    ::testing::Values(ReadCase{"got = show(getScale('m'))", "3:1 1 1"},
                      ReadCase{"setScale(7, 2, -0.5, 0) got = show(getScale(7, 'extra'))",
                               "3:2 -0.5 0"},
                      ReadCase{"got = show(getScale('nosuch'))", "0:"},
                      ReadCase{"got = show(getScale())", "0:"},
                      ReadCase{"got = show(getScale(nil))", "0:"},
                      ReadCase{"got = show(getScale('m\\0'))", "0:"}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Parent, GetterCalls,
    ::testing::Values(
        ReadCase{"got = show(getParent('m'))", "0:"}, // under the scene's root
        ReadCase{"setParent('m', 7) got = show(getParent('m'))", "1:7"},
        ReadCase{"setParent('m', 7) got = show(type(getParent('m', 'x')))", "1:string"},
        ReadCase{"setParent('m', 7) setParent('m', nil) got = show(getParent('m'))", "0:"},
        ReadCase{"got = show(getParent('PlayerCamNode'))", "0:"},
        ReadCase{"got = show(getParent('Ogre/SceneRoot'))", "0:"},
        ReadCase{"got = show(getParent('nosuch'))", "0:"},
        ReadCase{"got = show(getParent())", "0:"}, ReadCase{"got = show(getParent('m\\0'))", "0:"}),
    caseName);

// setOrientation(node, getOrientation(node)) leaves the node as it was,
// near pitch +-90 and at it too.
class OrientationRoundTrip : public ScriptTest, public ::testing::WithParamInterface<Ogre::Vector3>
{
};

TEST_P(OrientationRoundTrip, SetOrientationOfGetOrientationChangesNothing)
{
    const Ogre::Vector3 a = GetParam();
    objects.setOrientation("m", Ogre::Degree(a.x), Ogre::Degree(a.y), Ogre::Degree(a.z));
    const Ogre::Quaternion before = node("m")->getOrientation();
    runAndGoOn("setOrientation('m', getOrientation('m'))");
    EXPECT_LT(degreesBetween(before, node("m")->getOrientation()), 1e-3)
        << before << " became " << node("m")->getOrientation();
    runAndGoOn("local y, p, r = getOrientation('m') got = math.abs(p) <= 90 and"
               " math.abs(y) <= 180 and math.abs(r) <= 180");
    EXPECT_EQ(global("got"), "true");
}

INSTANTIATE_TEST_SUITE_P(
    Angles, OrientationRoundTrip,
    ::testing::Values(Ogre::Vector3(0, 0, 0), Ogre::Vector3(30, 30, 0), Ogre::Vector3(90, 0, 0),
                      Ogre::Vector3(180, 0, 0), Ogre::Vector3(-170, 45, 120),
                      Ogre::Vector3(180, -60, -90), Ogre::Vector3(0, 0, 179.9f),
                      Ogre::Vector3(45, 89, 10), Ogre::Vector3(10, -89.5f, 170),
                      Ogre::Vector3(30, 90, 20), Ogre::Vector3(-120, -90, 75),
                      Ogre::Vector3(400, 100, -370), Ogre::Vector3(0.001f, 0.001f, 0.001f),
                      Ogre::Vector3(123.456f, -12.345f, -98.765f)),
    caseName);

// ---- setParent ---------------------------------------------------------------

struct ParentCase
{
    const char* chunk;
    const char* parent; // of node "m" afterwards; "" for the scene's root
};

using SetParentCalls = CaseTable<ScriptTest, ParentCase>;

TEST_P(SetParentCalls, HangOnlyUnderAnotherNode)
{
    runAndGoOn(GetParam().chunk);
    const Ogre::SceneNode* parent = node("m")->getParentSceneNode();
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent == Engine::scene->getRootSceneNode() ? "" : parent->getName(),
              GetParam().parent);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SetParentCalls,
    ::testing::Values(
        ParentCase{"setParent('m', '7')", "7"}, ParentCase{"setParent('m', 7)", "7"},
        ParentCase{"setParent('m', 'PlayerCamNode')", "PlayerCamNode"},
        ParentCase{"setParent('m', '7') setParent('m', nil)", ""},
        ParentCase{"setParent('m', '7') setParent('m', 'Ogre/SceneRoot')",
                   "7"},                       // the root has no name scripts can use
        ParentCase{"setParent('m', 'm')", ""}, // itself
        ParentCase{"setParent('7', 'm') setParent('m', '7')", ""}, // below it
        ParentCase{"createObject('cube.mesh', 'g') setParent('g', '7')"
                   " setParent('7', 'm') setParent('m', 'g')",
                   ""}, // further below
        ParentCase{"setParent('Ogre/SceneRoot', 'm')", ""}, ParentCase{"setParent('m')", ""},
        ParentCase{"setParent('m', '7', 'extra')", ""}, ParentCase{"setParent('m', 'nosuch')", ""},
        ParentCase{"setParent('nosuch', 'm')", ""}, ParentCase{"setParent('m', {})", ""},
        ParentCase{"setParent('m', true)", ""}, ParentCase{"setParent(nil, 'm')", ""},
        ParentCase{"setParent('m\\0', '7')", ""}, ParentCase{"setParent('m', '7\\0')", ""}),
    caseName);

// The node keeps its relative place, so it jumps to where the parent puts
// it, and moves, turns and scales with the parent from then on.
TEST_F(ScriptTest, AChildKeepsItsValuesAndFollowsItsParent)
{
    runAndGoOn("setPosition('7', 10, 0, 0) setPosition('m', 1, 2, 3) setParent('m', '7')");
    EXPECT_EQ(positionOf("m"), Ogre::Vector3(1, 2, 3));
    EXPECT_TRUE(node("m")->_getDerivedPosition().positionEquals(Ogre::Vector3(11, 2, 3)));
    runAndGoOn("setOrientation('7', 90, 0, 0) setScale('7', 2, 2, 2)");
    Engine::frame();
    // turned a quarter about +y: +x goes to -z; then twice the size
    EXPECT_TRUE(node("m")->_getDerivedPosition().positionEquals(Ogre::Vector3(16, 4, -2), 1e-4f))
        << node("m")->_getDerivedPosition();
    runAndGoOn("setParent('m', nil)");
    Engine::frame();
    EXPECT_EQ(node("m")->_getDerivedPosition(), Ogre::Vector3(1, 2, 3));
}

// ---- objects -----------------------------------------------------------------

struct ListCase
{
    const char* chunk; // run before the listing
    const char* names; // table.concat(objects(), ',') afterwards
};

using ObjectsCalls = CaseTable<ScriptTest, ListCase>;

TEST_P(ObjectsCalls, ListEveryNodeSorted)
{
    runAndGoOn(std::string(GetParam().chunk) + " got = table.concat(objects(), ',')");
    EXPECT_EQ(global("got"), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, ObjectsCalls,
    ::testing::Values(ListCase{"", "7,PlayerCamNode,m"}, // byte order
                      ListCase{"createObject('cone.mesh', 'a b') createObject('cube.mesh', 'Z')",
                               "7,PlayerCamNode,Z,a b,m"},
                      ListCase{"destroyObject('7')", "PlayerCamNode,m"},
                      ListCase{"createObject('cube.mesh', 'moon') setParent('moon', 'm')",
                               "7,PlayerCamNode,m,moon"}, // children are listed too
                      ListCase{"setParent('7', 'm') destroyObject('m')", "PlayerCamNode"},
                      ListCase{"local listed = objects(1, 'extra') assert(#listed == 3)",
                               "7,PlayerCamNode,m"},
                      // the README's reset: everything but the camera goes
                      ListCase{"createObject('cube.mesh', 'moon') setParent('moon', 'm')"
                               " for _, n in ipairs(objects()) do destroyObject(n) end",
                               "PlayerCamNode"}),
    caseName);

TEST_F(ScriptTest, ObjectsReturnsANewTableEachTime)
{
    runAndGoOn("local a, b = objects(), objects() a[1] = 'changed'"
               " got = tostring(a ~= b and b[1] == '7' and #b == 3)");
    EXPECT_EQ(global("got"), "true");
}

// ---- lookAt ------------------------------------------------------------------

struct AimCase
{
    const char* chunk;
    std::optional<Ogre::Vector3> view; // where node "m" looks (its -z axis); nullopt: unturned
};

using LookAtCalls = CaseTable<ScriptTest, AimCase>;

TEST_P(LookAtCalls, AimTheNodesMinusZAtThePointWithYUp)
{
    runAndGoOn(GetParam().chunk);
    const Ogre::Quaternion q = node("m")->_getDerivedOrientation();
    if (!GetParam().view)
    {
        EXPECT_EQ(node("m")->getOrientation(), Ogre::Quaternion::IDENTITY);
        return;
    }
    const Ogre::Vector3 view = q * Ogre::Vector3::NEGATIVE_UNIT_Z;
    EXPECT_TRUE(view.positionEquals(GetParam().view->normalisedCopy(), 1e-4f)) << view;
    if (std::fabs(view.y) < 0.999f) // up is +y where it can be
    {
        EXPECT_NEAR(q.xAxis().y, 0, 1e-4f) << "the node rolled";
        EXPECT_GT(q.yAxis().y, 0) << "the node is upside down";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, LookAtCalls,
    ::testing::Values(
        AimCase{"lookAt('m', 0, 0, -10)", Ogre::Vector3(0, 0, -1)},
        AimCase{"lookAt('m', 0, 0, 10)", Ogre::Vector3(0, 0, 1)},
        AimCase{"lookAt('m', 3, 4, 5)", Ogre::Vector3(3, 4, 5)},
        AimCase{"setPosition('m', 10, 0, 0) lookAt('m', 0, 0, 0)", Ogre::Vector3(-1, 0, 0)},
        AimCase{"lookAt('m', '1', '-2', '3', 'extra')", Ogre::Vector3(1, -2, 3)},
        AimCase{"lookAt('m', 0, 10, 0)", Ogre::Vector3(0, 1, 0)},   // straight up
        AimCase{"lookAt('m', 0, -10, 0)", Ogre::Vector3(0, -1, 0)}, // straight down
        // under a turned parent the aim is still in world space
        AimCase{"setOrientation('7', 90, 30, 0) setParent('m', '7') lookAt('m', 5, 0, 0)",
                Ogre::Vector3(1, 0, 0)},
        AimCase{"lookAt('m', 0, 0, 0)", std::nullopt}, // its own position
        AimCase{"lookAt('m', 1, 2)", std::nullopt}, AimCase{"lookAt('m')", std::nullopt},
        AimCase{"lookAt('m', 0/0, 0, 1)", std::nullopt},
        AimCase{"lookAt('m', 1, math.huge, 1)", std::nullopt},
        AimCase{"lookAt('m', 1, 1, 1e300)", std::nullopt},
        AimCase{"lookAt('nosuch', 1, 2, 3)", std::nullopt},
        AimCase{"lookAt(nil, 1, 2, 3)", std::nullopt},
        AimCase{"lookAt('m\\0', 1, 2, 3)", std::nullopt}),
    caseName);

// The frame before drew the child where its parent was; a line that moves
// and turns the parent, then aims the child, aims from the new place.
TEST_F(ScriptTest, LookAtCountsAParentMovedInTheSameLine)
{
    runAndGoOn("setParent('m', '7') setPosition('m', 0, 10, 0)");
    Engine::frame();
    runAndGoOn("setPosition('7', 0, 0, -10) setOrientation('7', 0, 0, 90)"
               " lookAt('m', -10, 0, -20)"); // m is now at (-10, 0, -10)
    Engine::frame();
    const Ogre::Vector3 view = node("m")->_getDerivedOrientation() * Ogre::Vector3::NEGATIVE_UNIT_Z;
    EXPECT_TRUE(view.positionEquals(Ogre::Vector3(0, 0, -1), 1e-4f)) << view;
}

// ---- setColour and setMaterial -----------------------------------------------

struct PaintCase
{
    const char* chunk;
    const char* material;             // the name of m's material afterwards ("" for a colour)
    std::optional<Ogre::Vector3> rgb; // the colour's diffuse part
};

using PaintCalls = CaseTable<ScriptTest, PaintCase>;

TEST_P(PaintCalls, ColourOrMaterialOnlyWithUsableArguments)
{
    runAndGoOn(GetParam().chunk);
    const Ogre::MaterialPtr material = materialOf("m");
    if (*GetParam().material)
    {
        EXPECT_EQ(material->getName(), GetParam().material);
    }
    if (GetParam().rgb)
    {
        EXPECT_TRUE(diffuseOf(material).positionEquals(*GetParam().rgb, 1.0f / 255))
            << diffuseOf(material);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Colour, PaintCalls,
    ::testing::Values(
        PaintCase{"setColour('m', 1, 0.5, 0)", "", Ogre::Vector3(1, 0.5f, 0)},
        PaintCase{"setColour('m', '0.25', '0x1', 0, 'extra')", "", Ogre::Vector3(0.25f, 1, 0)},
        PaintCase{"setColour('m', 2, -1, 0.5)", "", Ogre::Vector3(1, 0, 0.5f)},
        PaintCase{"setColour('m', 1, 0, 0) setColour('m', 0, 0, 1)", "", Ogre::Vector3(0, 0, 1)},
        PaintCase{"setColour('m', 1, 0)", "Vellicor/Cube", std::nullopt},
        PaintCase{"setColour('m')", "Vellicor/Cube", std::nullopt},
        PaintCase{"setColour('m', 0/0, 0, 0)", "Vellicor/Cube", std::nullopt},
        PaintCase{"setColour('m', 1, math.huge, 0)", "Vellicor/Cube", std::nullopt},
        PaintCase{"setColour('m', 1, 0, 1e300)", "Vellicor/Cube", std::nullopt},
        PaintCase{"setColour('nosuch', 1, 0, 0)", "Vellicor/Cube", std::nullopt},
        PaintCase{"setColour({}, 1, 0, 0)", "Vellicor/Cube", std::nullopt},
        PaintCase{"setColour('m\\0', 1, 0, 0)", "Vellicor/Cube", std::nullopt},
        PaintCase{"setColour('PlayerCamNode', 1, 0, 0)", "Vellicor/Cube", std::nullopt}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    Material, PaintCalls,
    ::testing::Values(
        PaintCase{"setMaterial('m', 'Vellicor/Sphere')", "Vellicor/Sphere", std::nullopt},
        PaintCase{"setMaterial('m', 'MyRed')", "MyRed", std::nullopt},
        PaintCase{"setColour('m', 1, 0, 0) setMaterial('m', 'Vellicor/Cone')", "Vellicor/Cone",
                  std::nullopt},
        PaintCase{"setMaterial('m', 'Vellicor/Cone') setColour('m', 0, 1, 0)", "",
                  Ogre::Vector3(0, 1, 0)},
        PaintCase{"setMaterial('m', 'nosuch')", "Vellicor/Cube", std::nullopt},
        PaintCase{"setMaterial('m')", "Vellicor/Cube", std::nullopt},
        PaintCase{"setMaterial('m', 'MyRed', 'extra')", "Vellicor/Cube", std::nullopt},
        PaintCase{"setMaterial('m', {})", "Vellicor/Cube", std::nullopt},
        PaintCase{"setMaterial('m', nil)", "Vellicor/Cube", std::nullopt},
        PaintCase{"setMaterial('nosuch', 'MyRed')", "Vellicor/Cube", std::nullopt},
        PaintCase{"setMaterial('m\\0', 'MyRed')", "Vellicor/Cube", std::nullopt},
        PaintCase{"setMaterial('m', 'MyRed\\0')", "Vellicor/Cube", std::nullopt}),
    caseName);

// getColour gives back the colour setColour (or setColor) gave, as it was
// given: clamped, and not held to the 8 bits a channel of the material that
// objects of near colours share.
INSTANTIATE_TEST_SUITE_P(
    Colour, GetterCalls,
    ::testing::Values(
        ReadCase{"setColour('m', 1, 0.5, 0) got = show(getColour('m'))", "3:1 0.5 0"},
        ReadCase{"setColor('m', 0.2, 0.4, 0.6) got = show(getColor('m', 'extra'))",
                 "3:0.2 0.4 0.6"},
        ReadCase{"setColour('m', 0.2, 0.4, 0.6) local r, g, b = getColour('m')"
                 " got = tostring(r == 0.2 and g == 0.4 and b == 0.6)",
                 "true"},
        ReadCase{"setColour('m', 2, -1, '0.5') got = show(getColour('m'))", "3:1 0 0.5"},
        ReadCase{"setColour('m', 0.2, 0.4, 0.6) setColour(7, 0.201, 0.4, 0.6)"
                 " got = show(getColour('m')) .. ' ' .. show(getColour(7))",
                 "3:0.2 0.4 0.6 3:0.201 0.4 0.6"},
        ReadCase{"setColour('m', 1, 0, 0) setColour('m', 0, 1) got = show(getColour('m'))",
                 "3:1 0 0"},
        ReadCase{"setMaterial('m', 'MyRed') setColour('m', 0, 1, 0)"
                 " got = show(getColour('m'))",
                 "3:0 1 0"},
        ReadCase{"setColour('m', 0, 1, 0) setMaterial('m', 'MyRed') got = show(getColour('m'))",
                 "0:"},
        ReadCase{"got = show(getColour('m'))", "0:"}),
    caseName);

// One material per colour: shared by every object of that colour, and gone
// when the last of them changes, so a colour animated every frame does not
// pile materials up.
TEST_F(ScriptTest, ColoursAreSharedAndReleased)
{
    runAndGoOn("setColour('m', 0.2, 0.4, 0.6) setColour(7, 0.2, 0.4, 0.6)");
    EXPECT_EQ(materialOf("m"), materialOf("7")) << "one colour, two materials";
    runAndGoOn("setColour(7, 0.6, 0.4, 0.2)");
    EXPECT_NE(materialOf("m"), materialOf("7"));

    const std::size_t before = Engine::materialCount();
    runAndGoOn("for i = 0, 999 do setColour('m', i / 999, 1 - i / 999, 0.5) end");
    EXPECT_EQ(Engine::materialCount(), before) << "colours nobody wears were kept";
    runAndGoOn("setColour('m', 1, 1, 1) setColour(7, 1, 1, 1) setMaterial('m', 'Vellicor/Cube')"
               " setMaterial(7, 'Vellicor/Cube')");
    EXPECT_EQ(Engine::materialCount(), before - 2) << "the last colours were kept";
}

// ---- setBackground -----------------------------------------------------------

struct BackgroundCase
{
    const char* chunk;
    Ogre::ColourValue expected; // it starts black
};

using SetBackgroundCalls = CaseTable<ScriptTest, BackgroundCase>;

TEST_P(SetBackgroundCalls, ColourOnlyWithThreeNumbers)
{
    runAndGoOn(GetParam().chunk);
    EXPECT_EQ(Engine::camera->getViewport()->getBackgroundColour(), GetParam().expected);
}

const Ogre::ColourValue kBlack(0, 0, 0, 1);

INSTANTIATE_TEST_SUITE_P(
    Arguments, SetBackgroundCalls,
    ::testing::Values(BackgroundCase{"setBackground(0.25, 0.5, 1)",
                                     Ogre::ColourValue(0.25f, 0.5f, 1, 1)},
                      BackgroundCase{"setBackground('0.25', 0.5, 1, 'extra')",
                                     Ogre::ColourValue(0.25f, 0.5f, 1, 1)},
                      BackgroundCase{"setBackground(-1, 2, 0.5)", Ogre::ColourValue(0, 1, 0.5f, 1)},
                      BackgroundCase{"setBackground(1, 1, 1) setBackground(0, 0, 0)", kBlack},
                      BackgroundCase{"setBackground(1, 1)", kBlack},
                      BackgroundCase{"setBackground()", kBlack},
                      BackgroundCase{"setBackground(0/0, 1, 1)", kBlack},
                      BackgroundCase{"setBackground(1, math.huge, 1)", kBlack},
                      BackgroundCase{"setBackground(1, 1, -1e300)", kBlack}),
    caseName);

// ---- Without an object manager -----------------------------------------------

// Every scene function is an ordinary global; without an object manager
// (before start-up ends, after shutdown begins) each does nothing, and
// objects() lists nothing.
// ---- Without an object manager -----------------------------------------------

namespace
{
// Everything a scene function could change: every node under the scene's
// root with its place, turn, size, parent, materials and whether it is
// shown, the entities, and the background.
std::string sceneAsText()
{
    std::ostringstream out;
    const std::function<void(Ogre::SceneNode*)> describe = [&](Ogre::SceneNode* n)
    {
        out << n->getName() << " under " << n->getParentSceneNode()->getName() << " at "
            << n->getPosition() << " turned " << n->getOrientation() << " sized " << n->getScale();
        for (const Ogre::MovableObject* attached : n->getAttachedObjects())
        {
            out << (attached->getVisible() ? " shown" : " hidden");
            if (const auto* entity = dynamic_cast<const Ogre::Entity*>(attached))
                out << " wearing " << entity->getSubEntity(0)->getMaterialName();
        }
        out << "\n";
        for (Ogre::Node* child : n->getChildren())
            describe(static_cast<Ogre::SceneNode*>(child));
    };
    for (Ogre::Node* child : Engine::scene->getRootSceneNode()->getChildren())
        describe(static_cast<Ogre::SceneNode*>(child));
    out << Engine::entityCount() << " entities, background "
        << Engine::camera->getViewport()->getBackgroundColour();
    return out.str();
}

// A call of the row with arguments of its kinds, chosen so that with an
// object manager it acts: a name is "m" (a cube of the fixture), a parent
// "7", a number 0.5. The rows whose names are no node's, and the parent
// calls (the test hangs "7" under "m"), say theirs.
std::string callOf(const SceneFunction& row)
{
    static const std::map<std::string, std::string> own = {
        {"createObject", "'cube.mesh', 'n'"},
        {"createGroup", "'n'"},
        {"setMaterial", "'m', 'MyRed'"},
        {"keyDown", "'a'"},
        {"setParent", "'7', nil"},
        {"getParent", "'7'"},
        {"showOutput", "true"},
        {"setVisible", "'m', false"},
        // an object setColour coloured: an argument that colours it first
        {"getColour", "(setColour('m', 1, 0, 0)) or 'm'"},
        {"getColor", "(setColour('m', 1, 0, 0)) or 'm'"},
    };
    std::string arguments;
    if (std::string(row.name) == "pick") // the middle of the window, where the cubes are
        arguments = std::to_string(Engine::window->getWidth() / 2) + ", " +
                    std::to_string(Engine::window->getHeight() / 2);
    else if (const auto found = own.find(row.name); found != own.end())
        arguments = found->second;
    else
        for (const char* kind = row.arguments; *kind; ++kind)
            arguments += std::string(arguments.empty() ? "" : ", ") + (*kind == 's'   ? "'m'"
                                                                       : *kind == 'p' ? "'7'"
                                                                                      : "0.5");
    return std::string(row.name) + "(" + arguments + ")";
}
} // namespace

void PrintTo(const SceneFunction& row, std::ostream* os)
{
    *os << row.name;
}

// Every row of the table of scene functions, before the program names a
// scene or after it is gone, leaves the scene exactly as it was and the
// script going on; one that reads the scene returns nothing, and objects()
// an empty table. The same call with an object manager acts, so that the
// case cannot pass by calling nothing.
using WithoutAnObjectManager = CaseTable<ScriptTest, SceneFunction>;

TEST_P(WithoutAnObjectManager, EveryCallDoesNothing)
{
    const SceneFunction& row = GetParam();
    const std::string call = callOf(row);
    runAndGoOn("setParent('7', 'm')");
    const std::string before = sceneAsText();

    scripts->setObjectManager(nullptr);
    runAndGoOn("got = select('#', " + call + ")");
    EXPECT_EQ(sceneAsText(), before) << call << " changed the scene";
    const bool readsTheScene = row.results > 0 && *row.arguments && row.resultType != LUA_TBOOLEAN;
    if (readsTheScene || row.results == 0)
    {
        EXPECT_EQ(global("got"), "0") << call << " returned values";
    }
    if (row.resultType == LUA_TTABLE)
    {
        runAndGoOn("got = #" + call);
        EXPECT_EQ(global("got"), "0") << call << " listed nodes";
    }

    // Calls that act on the running program (none here, or the output
    // panel, which ScriptOutputTest hears act), not on the scene.
    static const std::set<std::string> onTheProgram = {"orbit", "screenshot", "showOutput",
                                                       "clearOutput"};
    scripts->setObjectManager(&objects);
    if (onTheProgram.count(row.name))
        return;
    if (row.results == 0) // the calls that change the scene: this one does, with a scene
    {
        runAndGoOn(call);
        EXPECT_NE(sceneAsText(), before) << call << " does nothing even with an object manager";
    }
    else if (readsTheScene)
    {
        runAndGoOn("got = select('#', " + call + ")");
        EXPECT_NE(global("got"), "0") << call << " reads nothing even with an object manager";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRow, WithoutAnObjectManager,
                         ::testing::ValuesIn(sceneFunctions().begin(), sceneFunctions().end()),
                         [](const ::testing::TestParamInfo<SceneFunction>& info)
                         { return std::string(info.param.name); });

// ---- Hostile lines -------------------------------------------------------------

// What a line may do to the functions themselves or to the registry. The
// chunk moves "7" while its mischief holds (which may act or do nothing);
// a call after it, in the same line and in the next, acts.
struct TamperCase
{
    const char* chunk;
    bool sevenMoves; // whether the call inside the mischief still acts
};
using Tampering = CaseTable<ScriptTest, TamperCase>;

TEST_P(Tampering, LeavesTheFunctionsSafeAndWorking)
{
    runAndGoOn(std::string(GetParam().chunk) + " setPosition('m', 1, 2, 3)");
    EXPECT_EQ(positionOf("7"),
              GetParam().sevenMoves ? Ogre::Vector3(7, 7, 7) : Ogre::Vector3::ZERO);
    EXPECT_EQ(positionOf("m"), Ogre::Vector3(1, 2, 3)) << "the functions stayed broken";
    runAndGoOn("setPosition('m', 4, 5, 6)");
    EXPECT_EQ(positionOf("m"), Ogre::Vector3(4, 5, 6)) << "the functions stayed broken";
}

INSTANTIATE_TEST_SUITE_P(
    SceneFunctions, Tampering,
    ::testing::Values(
        TamperCase{"debug.setupvalue(setPosition, 1, io.stdout) setPosition(7, 7, 7, 7)", true},
        TamperCase{"debug.setupvalue(objects, 1, {}) debug.setupvalue(setPosition, 1, 42)"
                   " setPosition(7, 7, 7, 7)",
                   true},
        TamperCase{"pcall(debug.upvaluejoin, setPosition, 1, function() return io end, 1)"
                   " setPosition(7, 7, 7, 7)",
                   true},
        TamperCase{"local old = debug.getmetatable(setPosition)"
                   " debug.setmetatable(setPosition, {__index = io.stdout, __call = print})"
                   " setPosition(7, 7, 7, 7) debug.setmetatable(setPosition, old)",
                   true},
        // every slot of the registry, the main thread's included, replaced
        // for a few calls, then put back
        TamperCase{"local r, saved = debug.getregistry(), {}"
                   " for k, v in pairs(r) do saved[k] = v r[k] = io.stdout end"
                   " setPosition(7, 7, 7, 7) local t = objects() getParent(7)"
                   " for k, v in pairs(saved) do r[k] = v end",
                   false},
        TamperCase{"local r = debug.getregistry() local main = r[1] r[1] = coroutine.create(print)"
                   " setPosition(7, 7, 7, 7) r[1] = main",
                   false},
        TamperCase{"coroutine.wrap(function() setPosition(7, 7, 7, 7) end)()", true}),
    caseName);

// Finalizers that change the scene while objects() or getParent() pushes
// the names they read: each push may run them. The names must come out
// whole (under the sanitizer build, no freed or overrun memory is read).
struct FinalizerCase
{
    const char* what;
    const char* chunk; // sets got to 'whole' when every result was well formed
};
void PrintTo(const FinalizerCase& c, std::ostream* os)
{
    *os << c.what;
}
using FinalizersDuringAPush = CaseTable<ScriptTest, FinalizerCase>;

TEST_P(FinalizersDuringAPush, LeaveTheNamesWhole)
{
    runAndGoOn("before = #objects() long = 'node-with-a-name-longer-than-forty-bytes-'"
               " collectgarbage('setpause', 50) collectgarbage('setstepmul', 1000)");
    runAndGoOn(GetParam().chunk);
    runAndGoOn("collectgarbage('setpause', 200) collectgarbage('setstepmul', 200)"
               " collectgarbage() long = nil");
    EXPECT_EQ(global("got"), "whole");
    runAndGoOn("got = #objects() - before before = nil");
    EXPECT_EQ(global("got"), "0") << "objects() lists other nodes than the scene holds";
}

INSTANTIATE_TEST_SUITE_P(
    SceneFunctions, FinalizersDuringAPush,
    ::testing::Values(
        FinalizerCase{"objects() while finalizers destroy the nodes",
                      "for i = 1, 300 do createObject('cube.mesh', long .. i) end k = 0"
                      " for i = 1, 300 do setmetatable({}, {__gc = function() k = k + 1"
                      " destroyObject(long .. k) end}) end got = 'whole'"
                      " for j = 1, 100 do for _, n in ipairs(objects()) do"
                      " if type(n) ~= 'string' or #n > 60 then got = n end end end"},
        FinalizerCase{"objects() while finalizers create nodes",
                      "k = 0 for i = 1, 300 do setmetatable({}, {__gc = function() k = k + 1"
                      " createObject('cube.mesh', long .. k) end}) end got = 'whole'"
                      " for j = 1, 100 do local t = objects() for _, n in ipairs(t) do"
                      " if type(n) ~= 'string' or #n > 60 then got = n end end end"
                      " for i = 1, k do destroyObject(long .. i) end"},
        FinalizerCase{"getParent() while finalizers rehang the node",
                      "createObject('cube.mesh', long .. 'a') createObject('cube.mesh', 'b')"
                      " setParent('m', long .. 'a') k = 0"
                      " for i = 1, 2000 do setmetatable({}, {__gc = function() k = k + 1"
                      " if k % 2 == 1 then setParent('m', 'b') destroyObject(long .. 'a')"
                      " else createObject('cube.mesh', long .. 'a') setParent('m', long .. 'a')"
                      " end end}) end got = 'whole'"
                      " for j = 1, 2000 do local p = getParent('m')"
                      " if p ~= nil and p ~= 'b' and p ~= long .. 'a' then got = p end end"
                      " setParent('m', nil) destroyObject(long .. 'a') destroyObject('b')"}),
    caseName);

// ---- Refusals ------------------------------------------------------------------

// A call that does nothing says why in lastError(), after where it was
// made, with what was running; without a traceback. Each case runs alone.
struct RefusalCase
{
    const char* chunk;
    const char* message; // after [string "<chunk>"]:1:
};
// Each chunk is its own, so a record left by an earlier case cannot pass.
using Refusals = CaseTable<ScriptTest, RefusalCase>;

TEST_P(Refusals, SayWhyInLastError)
{
    const std::string chunk = GetParam().chunk;
    runAndGoOn(chunk);
    scripts->execute("got = table.concat({lastError()}, '|')");
    const std::string got = global("got"),
                      tail = std::string("\"]:1: ") + GetParam().message + "|line";
    EXPECT_EQ(got.rfind("[string \"" + chunk.substr(0, 20), 0), 0u) << got; // Lua shortens the rest
    EXPECT_TRUE(endsWith(got, tail));
}

INSTANTIATE_TEST_SUITE_P(
    SceneFunctions, Refusals,
    ::testing::Values(
        RefusalCase{"setPosition('pivto1', 1, 2, 3)", "setPosition: no node named \"pivto1\""},
        RefusalCase{"getPosition('pivto1')", "getPosition: no node named \"pivto1\""},
        RefusalCase{"local p = getParent('nosuch')", "getParent: no node named \"nosuch\""},
        RefusalCase{
            "createObject('cube', 'q')",
            "createObject: no mesh \"cube\" (cone.mesh, cube.mesh, cylinder.mesh, plane.mesh, "
            "sphere.mesh, torus.mesh)"},
        RefusalCase{"createObject('cube.mesh', 'm')",
                    "createObject: a node named \"m\" exists already"},
        RefusalCase{"createObject('cube.mesh', '')", "createObject: a node's name cannot be empty"},
        RefusalCase{"createGroup('')", "createGroup: a node's name cannot be empty"},
        RefusalCase{"setMaterial('m', 'nosuch')", "setMaterial: no material \"nosuch\""},
        RefusalCase{"createObject('cube.mesh')", "createObject: 2 arguments expected, got 1"},
        RefusalCase{"destroyObject('m', 7)", "destroyObject: 1 argument expected, got 2"},
        RefusalCase{"setPosition('m', 1, 2)", "setPosition: at least 4 arguments expected, got 3"},
        RefusalCase{"setScale({}, 1, 2, 3)", "setScale: argument 1: name expected, got table"},
        RefusalCase{"setColour('m\\0', 1, 2, 3)",
                    "setColour: argument 1: name without NUL bytes expected"},
        RefusalCase{"setOrientation('m', 0, math.huge, 0)",
                    "setOrientation: argument 3: finite number within the float range "
                    "expected, got inf"},
        RefusalCase{"setBackground(1, 1e300, 1)",
                    "setBackground: argument 2: finite number within the float range "
                    "expected, got 1e+300"},
        RefusalCase{"setParent('m', 'm')",
                    "setParent: hanging \"m\" below \"m\" would make a loop"},
        RefusalCase{"setParent('m', 'nosuch')", "setParent: no node named \"nosuch\""},
        RefusalCase{"destroyObject('PlayerCamNode')",
                    "destroyObject: \"PlayerCamNode\" carries the camera, which stays"},
        // a good call after a refusal leaves the record; the one called
        // through another name still says its own
        RefusalCase{"lookAt('nosuch', 0, 0, 0) setPosition('m', 1, 2, 3)",
                    "lookAt: no node named \"nosuch\""},
        RefusalCase{"local move = setPosition move('x', 1, 2, 3)",
                    "setPosition: no node named \"x\""},
        RefusalCase{"setVisible('nosuch', false)", "setVisible: no node named \"nosuch\""},
        RefusalCase{"setVisible('m', 0)", "setVisible: argument 2: boolean expected, got number"},
        RefusalCase{"setVisible('m', nil)", "setVisible: argument 2: boolean expected, got nil"},
        RefusalCase{"setVisible('m')", "setVisible: 2 arguments expected, got 1"},
        RefusalCase{"setVisible('m', true, 1)", "setVisible: 2 arguments expected, got 3"},
        RefusalCase{"setVisible({}, true)", "setVisible: argument 1: name expected, got table"},
        RefusalCase{"local v = isVisible('nosuch')", "isVisible: no node named \"nosuch\""},
        RefusalCase{"local v = isVisible()", "isVisible: 1 argument expected, got 0"},
        RefusalCase{"local v = isVisible('m', 'extra')", "isVisible: 1 argument expected, got 2"},
        RefusalCase{"local v = isVisible(true)",
                    "isVisible: argument 1: name expected, got boolean"},
        RefusalCase{"clearOutput(1)", "clearOutput: 0 arguments expected, got 1"},
        RefusalCase{"clearOutput(nil)", "clearOutput: 0 arguments expected, got 1"},
        // one body under two names says the name it was called by
        RefusalCase{"setColor('nosuch', 1, 0, 0)", "setColor: no node named \"nosuch\""},
        RefusalCase{"setColour('nosuch', 1, 0, 0)", "setColour: no node named \"nosuch\""},
        RefusalCase{"local paint = setColor paint('x', 1, 0, 0)", "setColour: no node named \"x\""},
        RefusalCase{"createGroup('g') setColour('g', 1, 0, 0)",
                    "setColour: \"g\" has no object to colour"},
        RefusalCase{"setColor('PlayerCamNode', 1, 0, 0)",
                    "setColor: \"PlayerCamNode\" has no object to colour"},
        RefusalCase{"local r = getColor()", "getColor: at least 1 argument expected, got 0"},
        RefusalCase{"local r = getColour('nosuch')", "getColour: no node named \"nosuch\""},
        RefusalCase{"local r = getColour({})", "getColour: argument 1: name expected, got table"},
        RefusalCase{"local r = getColour('m')",
                    "getColour: \"m\" shows its material's own colours (Vellicor/Cube), no "
                    "colour of setColour's"},
        RefusalCase{"setColour('m', 1, 0, 0) setMaterial('m', 'MyRed') local r = getColour('m')",
                    "getColour: \"m\" shows its material's own colours (MyRed), no colour of "
                    "setColour's"},
        RefusalCase{"createGroup('g') local r = getColour('g')",
                    "getColour: \"g\" has no object to have a colour"},
        RefusalCase{"local r = getColour('PlayerCamNode')",
                    "getColour: \"PlayerCamNode\" has no object to have a colour"},
        // the fixture names no program: no window to ask
        RefusalCase{"local w, h = windowSize()", "windowSize: no window"},
        RefusalCase{"local n = frameCount()", "frameCount: no window"},
        RefusalCase{"local t = time()", "time: no window"},
        // buttons need no program to be known
        RefusalCase{"local d = mouseDown('left')",
                    "mouseDown: no button \"left\"; buttons are 1 (left), 2 (right), 3 (middle)"},
        RefusalCase{"local d = mouseDown(4)",
                    "mouseDown: no button 4; buttons are 1 (left), 2 (right), 3 (middle)"},
        RefusalCase{"local d = mouseDown(1.5)",
                    "mouseDown: no button 1.5; buttons are 1 (left), 2 (right), 3 (middle)"},
        RefusalCase{"local d = mouseDown(0)",
                    "mouseDown: no button 0; buttons are 1 (left), 2 (right), 3 (middle)"},
        RefusalCase{"local d = mouseDown(1, '3.0', 'middle')",
                    "mouseDown: no button \"middle\"; buttons are 1 (left), 2 (right), 3 "
                    "(middle)"},
        RefusalCase{"local d = mouseDown({})",
                    "mouseDown: argument 1: button expected, got "
                    "table; buttons are 1 (left), 2 (right), 3 (middle)"}),
    caseName);

// ---- Shown and hidden ------------------------------------------------------------

// What isVisible says after the calls, for every node of a small tree: the
// group "g" holds "m", which holds "7"; a name refused changes nothing.
struct VisibleCase
{
    const char* chunk;
    const char* shown; // isVisible of g, m, 7 and the camera's node
};
void PrintTo(const VisibleCase& c, std::ostream* os)
{
    *os << c.chunk;
}
using VisibleCalls = CaseTable<ScriptTest, VisibleCase>;

TEST_P(VisibleCalls, HideAndShowWithWhatHangsBelow)
{
    runAndGoOn("createGroup('g') setParent('m', 'g') setParent('7', 'm')");
    runAndGoOn(GetParam().chunk);
    runAndGoOn("got = tostring(isVisible('g')) .. ' ' .. tostring(isVisible('m')) .. ' ' .."
               " tostring(isVisible(7)) .. ' ' .. tostring(isVisible('PlayerCamNode'))");
    EXPECT_EQ(global("got"), GetParam().shown) << GetParam().chunk;
    // The entities' own flags say the same as isVisible.
    runAndGoOn(
        "local m, seven = isVisible('m'), isVisible('7') got = tostring(m) .. tostring(seven)");
    const auto flag = [](const char* name)
    { return node(name)->getAttachedObject(0)->getVisible() ? "true" : "false"; };
    EXPECT_EQ(global("got"), std::string(flag("m")) + flag("7"));
    runAndGoOn("setVisible('PlayerCamNode', true)"); // the camera's node outlives the case
}

INSTANTIATE_TEST_SUITE_P(
    SceneFunctions, VisibleCalls,
    ::testing::Values(
        VisibleCase{"", "true true true true"},
        VisibleCase{"setVisible('7', false)", "true true false true"},
        VisibleCase{"setVisible('m', false)", "true false false true"},
        VisibleCase{"setVisible('g', false)", "false false false true"},
        VisibleCase{"setVisible('g', false) setVisible('g', true)", "true true true true"},
        // the last call that reached a node holds, as in the engine's cascade
        VisibleCase{"setVisible('g', false) setVisible('m', true)", "false true true true"},
        VisibleCase{"setVisible(7, false) setVisible('g', true)", "true true true true"},
        VisibleCase{"setVisible('g', false) setParent('7', nil)", "false false false true"},
        VisibleCase{"setVisible('PlayerCamNode', false)", "true true true false"},
        VisibleCase{"setVisible('g', false) setVisible('g', 1)", "false false false true"},
        VisibleCase{"setVisible('g', false) reset() createGroup('g') createObject('cube.mesh', 'm')"
                    " createObject('cube.mesh', '7')",
                    "true true true true"},
        VisibleCase{"setVisible('PlayerCamNode', false) reset() createGroup('g')"
                    " createObject('cube.mesh', 'm') createObject('cube.mesh', '7')",
                    "true true true true"},
        VisibleCase{"setVisible('m', false) destroyObject('m') createObject('cube.mesh', 'm')"
                    " createObject('cube.mesh', '7')",
                    "true true true true"}),
    caseName);

// A hidden object is never picked: pick finds what is behind it, or nothing.
TEST_F(ScriptTest, PickPassesHiddenObjectsBy)
{
    runAndGoOn("setPosition('7', 0, 0, 300) setScale('7', 3, 3, 3)"); // behind m, larger
    const std::string at = "pick(" + std::to_string(Engine::window->getWidth() / 2) + ", " +
                           std::to_string(Engine::window->getHeight() / 2) + ")";
    runAndGoOn("got = show(" + at + ")");
    EXPECT_EQ(global("got"), "1:m");
    runAndGoOn("setVisible('m', false) got = show(" + at + ")");
    EXPECT_EQ(global("got"), "1:7");
    runAndGoOn("createGroup('g') setParent('7', 'g') setVisible('g', false) got = show(" + at +
               ")");
    EXPECT_EQ(global("got"), "0:");
    runAndGoOn("setVisible('g', true) got = show(" + at + ")"); // m is hidden itself
    EXPECT_EQ(global("got"), "1:7");
    runAndGoOn("setVisible('m', true) got = show(" + at + ")");
    EXPECT_EQ(global("got"), "1:m");
}

// In onFrame the record says so; a refusal in a file names the file and
// its line.
TEST_F(ScriptTest, RefusalsInOnFrameAndInAFile)
{
    runAndGoOn("function onFrame() setPosition('pivto1', 1, 2, 3) end");
    scripts->frame(0.016f);
    scripts->execute("onFrame = nil got = table.concat({lastError()}, '|')");
    EXPECT_EQ(global("got"), "[string \"function onFrame() setPosition('pivto1', 1, 2...\"]:1: "
                             "setPosition: no node named \"pivto1\"|onFrame");
    const std::string path = ::testing::TempDir() + "refusing.lua";
    std::ofstream(path) << "setPosition('m', 1, 2, 3)\n"
                           "setScale('nosuch', 1, 2, 3)\n";
    runAndGoOn("dofile([[" + path + "]])"); // a Windows path has backslashes
    scripts->execute("got = table.concat({lastError()}, '|')");
    EXPECT_EQ(global("got"), path + ":2: setScale: no node named \"nosuch\"|line");
    EXPECT_EQ(positionOf("m"), Ogre::Vector3(1, 2, 3));
}

// ---- The camera --------------------------------------------------------------

// Each test that turns the camera puts it back.
class CameraTest : public ScriptTest
{
protected:
    void TearDown() override
    {
        cameraNode()->setPosition(start.first);
        cameraNode()->setOrientation(start.second);
        ScriptTest::TearDown();
    }
    const std::pair<Ogre::Vector3, Ogre::Quaternion> start{cameraNode()->getPosition(),
                                                           cameraNode()->getOrientation()};
};

// What the README says of the camera: it starts as yaw 180 (looking along
// +z), and a positive pitch from there looks up.
TEST_F(CameraTest, TheCameraNodeTurnsLikeAnyNode)
{
    runAndGoOn("setOrientation('PlayerCamNode', 180, 0, 0)");
    EXPECT_TRUE(cameraNode()->getOrientation().equals(start.second, Ogre::Degree(0.5f)))
        << cameraNode()->getOrientation() << " against " << start.second;
    runAndGoOn("setOrientation('PlayerCamNode', 180, 20, 0)");
    const Ogre::Vector3 view = Engine::camera->getDerivedDirection();
    EXPECT_TRUE(view.positionEquals(Ogre::Vector3(0, std::sin(Ogre::Degree(20).valueRadians()),
                                                  std::cos(Ogre::Degree(20).valueRadians())),
                                    1e-4f))
        << view;
}

// ---- Rendered ----------------------------------------------------------------

namespace
{
// Lit pixels of the frame, by colour.
std::map<unsigned, int> coloursOf(const std::vector<unsigned>& frame)
{
    std::map<unsigned, int> colours;
    for (unsigned p : frame)
        if (p != 0)
            ++colours[p];
    return colours;
}
} // namespace

// A coloured cube shows its form: faces turned away from the key light are
// darker than the face turned to it, all of one hue.
TEST_F(ScriptTest, AColouredCubesFacesDifferInBrightnessWithTheSameHue)
{
    runAndGoOn("destroyObject(7) setOrientation('m', 30, 30, 0) setColour('m', 1, 0.5, 0.25)");
    std::vector<std::pair<unsigned, int>> faces; // colours that cover a face
    for (const auto& colour : coloursOf(Engine::frame()))
        if (colour.second > 300)
            faces.push_back(colour);
    ASSERT_GE(faces.size(), 2u) << "the faces are not shaded apart";
    std::set<int> reds;
    for (const auto& face : faces)
    {
        const int r = int(face.first >> 16), g = int(face.first >> 8 & 255),
                  b = int(face.first & 255);
        reds.insert(r);
        EXPECT_NEAR(g, r * 0.5, 2) << std::hex << face.first << " is not the colour's hue";
        EXPECT_NEAR(b, r * 0.25, 2) << std::hex << face.first << " is not the colour's hue";
    }
    EXPECT_GE(*reds.rbegin() - *reds.begin(), 40) << "the faces are nearly equally bright";
}

TEST_F(ScriptTest, TheBackgroundShowsBehindTheScene)
{
    runAndGoOn("setBackground(0.2, 0.4, 0.6)");
    EXPECT_EQ(Engine::pixelAt(1, 1), 0x336699u);
    runAndGoOn("setBackground(0, 0, 0)");
    EXPECT_EQ(Engine::pixelAt(1, 1), 0u);
}

// A moon hung on a planet moves when only the planet moves.
TEST_F(ScriptTest, AMoonMovesWithItsPlanet)
{
    runAndGoOn("destroyObject('m') destroyObject(7)"
               " createObject('sphere.mesh', 'planet') createObject('sphere.mesh', 'moon')"
               " setScale('moon', 0.3, 0.3, 0.3) setPosition('moon', -25, 0, 0)"
               " setParent('moon', 'planet')");
    const auto [mx, my] = onScreen(Ogre::Vector3(-25, 0, 0));
    ASSERT_NE(Engine::pixelAt(mx, my), 0u) << "the moon is not drawn";
    runAndGoOn("setPosition('planet', 0, 20, 0)");
    EXPECT_EQ(Engine::pixelAt(mx, my), 0u) << "the moon stayed behind";
    const auto [nx, ny] = onScreen(Ogre::Vector3(-25, 20, 0));
    EXPECT_NE(Engine::pixelAt(nx, ny), 0u) << "the moon is not where its planet took it";
}

// The camera, aimed by lookAt, centres a sphere that was off to one side.
TEST_F(CameraTest, LookAtFromTheCameraCentresAnObject)
{
    runAndGoOn("destroyObject('m') destroyObject(7) createObject('sphere.mesh', 'ball')"
               " setPosition('ball', 60, 30, 20)");
    const int cx = int(Engine::window->getWidth() / 2), cy = int(Engine::window->getHeight() / 2);
    ASSERT_EQ(Engine::pixelAt(cx, cy), 0u);
    runAndGoOn("lookAt('PlayerCamNode', 60, 30, 20)");
    EXPECT_NE(Engine::pixelAt(cx, cy), 0u) << "the ball is not in the centre";
    const Ogre::Vector3 up = Engine::camera->getDerivedUp();
    EXPECT_NEAR(Engine::camera->getDerivedRight().y, 0, 1e-4f) << "the camera rolled";
    EXPECT_GT(up.y, 0);
}
