/*
 * Runs short Lua chunks and compares the global got, a text in which show puts the number of
 * values before a colon and the values after it. StillMouse supplies fixed mouse answers and
 * records the orbit switch, so a test can check what a chunk returned as well as what it asked of
 * the program. It is registered with setProgramState before a chunk runs and taken out again
 * before it is destroyed. The pick test turns world points into pixels and picks at those.
 */
#include "CaseTable.h"
#include "ScriptFixture.h"

#include "script/ProgramState.h"

#include <cstdio>
#include <set>
#include <string>

// mouse, mouseDown, mouseWheel, orbit, pick and screenshot from a real Lua
// state, against a stand-in for the running program and the test engine's
// scene.

namespace
{
template <typename Case> void printChunk(const Case& c, std::ostream* os)
{
    *os << c.chunk;
}

// A program whose mouse is where the test says, recording what it is asked.
class StillMouse : public ProgramState
{
public:
    std::set<int> held;
    // Starts on, so that the first orbit(false) makes a visible change.
    bool orbiting = true;
    std::string lastPath = "<none>";

    bool keyDown(const char*) const override { return false; }
    float frameRate() const override { return 60; }
    void mouse(int& x, int& y) const override
    {
        x = 12;
        y = 34;
    }
    bool mouseDown(int button) const override { return held.count(button) > 0; }
    double mouseWheel() const override { return -1.5; }
    void setOrbit(bool on) override { orbiting = on; }
    // A null path stands for a call without a name and gets a numbered one. Only "bad.png" fails:
    // it fills reason and leaves chosen untouched. snprintf cuts either text to the size of its
    // buffer.
    bool screenshot(const char* path, char* chosen, std::size_t chosenSize, char* reason,
                    std::size_t reasonSize) override
    {
        lastPath = path ? path : "<numbered>";
        if (path && std::string(path) == "bad.png")
        {
            std::snprintf(reason, reasonSize, "cannot write \"bad.png\": Permission denied");
            return false;
        }
        std::snprintf(chosen, chosenSize, "%s", path ? path : "vellicor-0001.png");
        return true;
    }
};

struct MouseCase
{
    const char* chunk; // its value becomes got, as text
    const char* expected;
    // GoogleTest finds this through argument-dependent lookup and prints the chunk when a case
    // fails.
    friend void PrintTo(const MouseCase& c, std::ostream* os) { printChunk(c, os); }
};

class MouseCalls : public CaseTable<ScriptTest, MouseCase>
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // Buttons 1 and 3 are down and 2 is up, so mouseDown(2, 3) is true through its second
        // argument alone.
        mouse.held = {1, 3};
        scripts->setProgramState(&mouse);
    }
    void TearDown() override
    {
        // The pointer is cleared while mouse still exists; the member is destroyed only after
        // TearDown.
        scripts->setProgramState(nullptr);
        ScriptTest::TearDown();
    }

    StillMouse mouse;
};
} // namespace

TEST_P(MouseCalls, AnswerAsLoveDoes)
{
    runAndGoOn(std::string("got = show(") + GetParam().chunk + ")");
    EXPECT_EQ(global("got"), GetParam().expected);
}

// "2:12 34" is two values, and "0:" is none: a refused screenshot returns nothing, yet the rest of
// its line still runs and sets got. The doubled backslash hands Lua the escape \0, so that name
// holds a zero byte in its middle.
INSTANTIATE_TEST_SUITE_P(
    Arguments, MouseCalls,
    ::testing::Values(
        MouseCase{"mouse()", "2:12 34"}, MouseCase{"mouse('ignored')", "2:12 34"},
        MouseCase{"tostring(mouseDown(1))", "1:true"},
        MouseCase{"tostring(mouseDown(2))", "1:false"},
        MouseCase{"tostring(mouseDown(2, 3))", "1:true"}, // any of them
        MouseCase{"tostring(mouseDown('1'))", "1:true"},  // a numeric string is a number
        MouseCase{"tostring(mouseDown(1.5))", "1:false"},
        MouseCase{"tostring(mouseDown(4))", "1:false"},
        MouseCase{"tostring(mouseDown(0))", "1:false"},
        MouseCase{"tostring(mouseDown())", "1:false"},
        MouseCase{"tostring(mouseDown(0/0))", "1:false"},
        MouseCase{"tostring(mouseDown({}))", "1:false"}, MouseCase{"mouseWheel()", "1:-1.5"},
        MouseCase{"screenshot()", "1:vellicor-0001.png"},
        MouseCase{"screenshot(nil)", "1:vellicor-0001.png"},
        MouseCase{"screenshot('a.png')", "1:a.png"}, MouseCase{"screenshot('bad.png')", "0:"},
        MouseCase{"screenshot({})", "0:"}, MouseCase{"screenshot('a\\0b')", "0:"}),
    caseName);

TEST_F(ScriptTest, OrbitTakesOneConditionAndRefusesNone)
{
    StillMouse mouse;
    scripts->setProgramState(&mouse);
    // The first four rows each flip the value left by the row before (true, then false, true,
    // false, true), so a call without effect would fail. In Lua 0 counts as true and nil as false.
    for (const auto& [chunk, on] : {std::pair{"orbit(false)", false},
                                    {"orbit(true)", true},
                                    {"orbit(nil)", false},
                                    {"orbit(0)", true},
                                    {"orbit(false) reset()", true}, // the camera comes back
                                    {"orbit(false) reset('ignored')", true}})
    {
        runAndGoOn(chunk);
        EXPECT_EQ(mouse.orbiting, on) << chunk;
    }
    // The refused orbit() must leave the false set just before it, and the line must go on to read
    // lastError().
    runAndGoOn("orbit(false) orbit() got = lastError()");
    EXPECT_FALSE(mouse.orbiting);
    EXPECT_NE(global("got").find("orbit: 1 argument expected, got 0"), std::string::npos)
        << global("got");
    runAndGoOn("screenshot('bad.png') got = lastError()");
    EXPECT_NE(global("got").find("screenshot: cannot write \"bad.png\": Permission denied"),
              std::string::npos)
        << global("got");
    scripts->setProgramState(nullptr);
}

TEST_F(ScriptTest, WithoutAProgramTheMouseIsStillAndScreenshotIsRefused)
{
    runAndGoOn(
        "got = show(mouse()) .. ' ' .. show(tostring(mouseDown(1))) .. ' ' .. show(mouseWheel()) "
        ".. ' ' .. show(screenshot())");
    EXPECT_EQ(global("got"), "2:0 0 1:false 1:0 0:");
    runAndGoOn("screenshot() got = lastError()");
    EXPECT_NE(global("got").find("screenshot: no window to take it from"), std::string::npos)
        << global("got");
}

// The nearest object along the pixel's ray, by its triangles; nothing
// where there is none.
TEST_F(ScriptTest, PickNamesTheNearestObjectUnderAPixel)
{
    objects.destroyObject("7");
    objects.createObject("cube.mesh", "near");
    // Halfway from the origin to the camera lies on the line of sight to "m", so both cubes fall
    // under the origin's pixel.
    const Ogre::Vector3 camera = cameraNode()->_getDerivedPosition();
    objects.setPosition("near", camera * 0.5f); // between the camera and "m" at the origin
    objects.setScale("near", Ogre::Vector3(0.1f));
    objects.createObject("torus.mesh", "ring");
    objects.setPosition("ring", Ogre::Vector3(0, 25, 0));
    objects.setOrientation("ring", Ogre::Degree(0), Ogre::Degree(0), Ogre::Degree(0));
    objects.lookAt("ring", camera); // the hole faces the camera
    const auto at = [&](const Ogre::Vector3& point)
    {
        const std::pair<int, int> pixel = onScreen(point);
        return "show(pick(" + std::to_string(pixel.first) + ", " + std::to_string(pixel.second) +
               "))";
    };
    runAndGoOn("got = " + at(Ogre::Vector3::ZERO));
    EXPECT_EQ(global("got"), "1:near") << "the small cube in front hides the big one";
    // Far enough from the origin to miss the small cube and still hit "m".
    runAndGoOn("got = " + at(Ogre::Vector3(8, 8, 0)));
    EXPECT_EQ(global("got"), "1:m");
    // The ring's upper part must lie within the window's height, or the last pick at it would
    // prove nothing.
    ASSERT_LT(onScreen(Ogre::Vector3(0, 35, 0)).second, 0 + int(Engine::window->getHeight()));
    ASSERT_GE(onScreen(Ogre::Vector3(0, 35, 0)).second, 0) << "the ring is out of view";
    // The ray passes through the middle of the ring without meeting a triangle; a test by bounding
    // box would report a hit here.
    runAndGoOn("got = " + at(Ogre::Vector3(0, 25, 0)));
    EXPECT_EQ(global("got"), "0:") << "the ring's hole";
    runAndGoOn("got = " + at(Ogre::Vector3(0, 35, 0)));
    EXPECT_EQ(global("got"), "1:ring");
    // A negative pixel, one far outside the window, a NaN and a missing coordinate each give "0:",
    // joined into one text.
    runAndGoOn(
        "got = show(pick(-1, 0)) .. show(pick(0, 1e9)) .. show(pick(0/0, 0)) .. show(pick(5))");
    EXPECT_EQ(global("got"), "0:0:0:0:");
}
