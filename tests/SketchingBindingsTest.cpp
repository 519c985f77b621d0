#include "CaseTable.h"
#include "EndsWith.h"
#include "ScriptFixture.h"

#include "app/FramePacer.h"
#include "input/KeyNames.h"
#include "script/ProgramState.h"

#include <chrono>
#include <set>
#include <string>

// keyDown and frameRate from Lua; the frame pacing's schedule (createGroup's
// arguments are in NodeCalls, the key names in InputHandlerTest.cpp).

namespace
{
// A program whose keyboard holds the keys named, at a fixed frame rate; it
// knows the names by the program's own table.
class HeldKeys : public ProgramState
{
public:
    std::set<std::string> held;
    float rate = 0;

    bool keyDown(const char* keyName) const override { return held.count(keyName) > 0; }
    float frameRate() const override { return rate; }
    bool keyKnown(const char* keyName) const override { return keyNameKnown(keyName); }
    std::size_t nearestKeyNames(const char* keyName, const char** out,
                                std::size_t most) const override
    {
        return ::nearestKeyNames(keyName, out, most);
    }
};
} // namespace

// ---- createGroup ----------------------------------------------------------

// A group takes every node function, turns what hangs on it, is listed,
// and goes with its children.
TEST_F(ScriptTest, AGroupIsAPivotForWhatHangsOnIt)
{
    runAndGoOn("createGroup('pivot') setParent('m', 'pivot') setPosition('m', 30, 0, 0)"
               " setOrientation('pivot', 90, 0, 0) setScale('pivot', 2, 2, 2)");
    // Brings the derived transforms of the pivot and its children up to date before one is read.
    node("pivot")->_update(true, false);
    // The local position (30, 0, 0) is doubled by the pivot's scale to (60, 0, 0), and the yaw of
    // 90 degrees turns that to (0, 0, -60). The tolerance allows for rounding in the rotation.
    const Ogre::Vector3 world = node("m")->_getDerivedPosition();
    EXPECT_NEAR(world.x, 0, 1e-3);
    EXPECT_NEAR(world.z, -60, 1e-3) << "a yaw of 90 turns +x to -z, and the scale doubles it";
    // The expected list is in byte order: digits, then capitals, then small letters. The part
    // after the bar is the parent of m.
    scripts->execute("got = table.concat(objects(), ' ') .. '|' .. getParent('m')");
    EXPECT_EQ(global("got"), "7 PlayerCamNode m pivot|pivot");

    // Counted after the group was made: destroying the pivot costs one entity, the cube on m, as
    // the group has none of its own.
    const int entities = Engine::entityCount();
    runAndGoOn("destroyObject('pivot')");
    EXPECT_FALSE(Engine::scene->hasSceneNode("pivot"));
    EXPECT_FALSE(Engine::scene->hasSceneNode("m")) << "the child goes with its group";
    EXPECT_EQ(Engine::entityCount(), entities - 1);
}

// ---- keyDown and frameRate --------------------------------------------------

struct KeyCase
{
    const char* chunk; // sets got
    const char* expected;
};

class KeyDownCalls : public CaseTable<ScriptTest, KeyCase>
{
protected:
    void SetUp() override
    {
        // The base class comes first, since scripts is used right after it. "1" is among the held
        // keys for the case that passes a number, and 59.5 is exact in a float, so its text is
        // too.
        ScriptTest::SetUp();
        keys.held = {"w", "lshift", "1"};
        keys.rate = 59.5f;
        scripts->setProgramState(&keys);
    }
    void TearDown() override
    {
        // The interpreter holds a pointer to keys, a member of this test object, so it must let go
        // before the object is destroyed.
        scripts->setProgramState(nullptr);
        ScriptTest::TearDown();
    }

    HeldKeys keys;
};

TEST_P(KeyDownCalls, TrueOnlyForAHeldKey)
{
    // tostring raises an error when it gets no argument, so a binding that returned nothing would
    // not pass for one that returned false.
    runAndGoOn(std::string("got = tostring(") + GetParam().chunk + ")");
    EXPECT_EQ(global("got"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, KeyDownCalls,
    ::testing::Values(KeyCase{"keyDown('w')", "true"}, KeyCase{"keyDown('s')", "false"},
                      KeyCase{"keyDown('lshift')", "true"},
                      KeyCase{"keyDown(1)", "true"},        // numbers are names too
                      KeyCase{"keyDown('s', 'w')", "true"}, // any of them, as LÖVE's
                      KeyCase{"keyDown('s', 'a')", "false"}, KeyCase{"keyDown()", "false"},
                      KeyCase{"keyDown(nil, 'w')", "true"}, KeyCase{"keyDown({})", "false"},
                      KeyCase{"keyDown('w\\0')", "false"},
                      KeyCase{"select('#', keyDown('w', 'x'))", "1"},
                      KeyCase{"frameRate()", "59.5"},
                      KeyCase{"select('#', frameRate('ignored'))", "1"}),
    caseName);

// A name that is no key is refused, held keys or not, naming it and the
// known names nearest it; a known key, held or not, is never refused.
struct KeyNameCase
{
    const char* chunk;    // sets got
    const char* expected; // got
    const char* message;  // the refusal lastError() ends with; "" for none
};

class UnknownKeyNames : public CaseTable<ScriptTest, KeyNameCase>
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        keys.held = {"w"};
        scripts->setProgramState(&keys);
    }
    void TearDown() override
    {
        scripts->setProgramState(nullptr);
        ScriptTest::TearDown();
    }

    HeldKeys keys;
};

TEST_P(UnknownKeyNames, AreRefusedWithTheNearestNames)
{
    const KeyNameCase& c = GetParam();
    scripts->execute("got = tostring((lastError()))");
    const std::string before = global("got");
    runAndGoOn(c.chunk);
    EXPECT_EQ(global("got"), c.expected);
    scripts->execute("got = tostring((lastError()))");
    const std::string after = global("got"), tail = std::string(c.message);
    if (tail.empty())
    {
        EXPECT_EQ(after, before) << "a known key was refused";
        return;
    }
    EXPECT_EQ(after.rfind("[string \"" + std::string(c.chunk).substr(0, 20), 0), 0u)
        << after; // Lua shortens the rest
    EXPECT_TRUE(endsWith(after, tail));
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnknownKeyNames,
    ::testing::Values(
        KeyNameCase{"got = tostring(keyDown('Left'))", "false",
                    "keyDown: no key \"Left\"; did you mean \"left\"?"},
        KeyNameCase{"got = tostring(keyDown('W'))", "false",
                    "keyDown: no key \"W\"; did you mean \"w\"?"},
        KeyNameCase{"got = tostring(keyDown('SPACE'))", "false",
                    "keyDown: no key \"SPACE\"; did you mean \"space\"?"},
        KeyNameCase{"got = tostring(keyDown('shift'))", "false",
                    "keyDown: no key \"shift\"; did you mean \"rshift\" or \"lshift\"?"},
        KeyNameCase{"got = tostring(keyDown('lshfit'))", "false",
                    "keyDown: no key \"lshfit\"; did you mean \"lshift\"?"},
        KeyNameCase{"got = tostring(keyDown('esc'))", "false",
                    "keyDown: no key \"esc\"; did you mean \"escape\"?"},
        KeyNameCase{"got = tostring(keyDown('page'))", "false",
                    "keyDown: no key \"page\"; did you mean \"pageup\" or \"pagedown\"?"},
        KeyNameCase{"got = tostring(keyDown('kp'))", "false",
                    "keyDown: no key \"kp\"; did you mean \"k\", \"p\" or \"kp0\"?"},
        KeyNameCase{"got = tostring(keyDown('xyzzy'))", "false", "keyDown: no key \"xyzzy\""},
        KeyNameCase{"got = tostring(keyDown(string.rep('left', 10)))", "false",
                    "keyDown: no key \"leftleftleftleftleftleftleftleftleftleft\""},
        // a held key still counts beside a wrong name, which is still refused
        KeyNameCase{"got = tostring(keyDown('w', 'Up'))", "true",
                    "keyDown: no key \"Up\"; did you mean \"up\"?"},
        KeyNameCase{"got = tostring(keyDown('Up', 'w'))", "true",
                    "keyDown: no key \"Up\"; did you mean \"up\"?"},
        KeyNameCase{"got = tostring(keyDown('s'))", "false", ""},
        KeyNameCase{"got = tostring(keyDown('w', 'left', 'f15', 'kp+'))", "true", ""}),
    caseName);

TEST_F(ScriptTest, WithoutAProgramNoKeyIsDownAndTheRateIsZero)
{
    // Lua's .. operator takes numbers but no booleans, so only keyDown needs tostring.
    scripts->execute("got = tostring(keyDown('w')) .. ' ' .. frameRate()");
    EXPECT_EQ(global("got"), "false 0");
}

// ---- The frame schedule -----------------------------------------------------

struct PaceCase
{
    const char* name;
    double rate;           // Hz the display tells
    double sinceLastMs;    // the next frame is asked for this long after the last began
    double expectedWaitMs; // how long it waits
    // The default lets the cases for ordinary frames leave this out.
    bool quiet = false;    // the frame before showed nothing new
};

using FramePacing = CaseTable<::testing::Test, PaceCase>;

TEST_P(FramePacing, WaitsOnlyForAFrameThatCameEarly)
{
    using Ms = std::chrono::duration<double, std::milli>;
    const PaceCase& c = GetParam();
    FramePacer pacer(c.rate);
    const FramePacer::Clock::time_point start{std::chrono::seconds(1000)};
    EXPECT_EQ(pacer.nextFrame(start), start) << "the first frame never waits";
    pacer.frameStarts(start);
    const auto now =
        start + std::chrono::duration_cast<FramePacer::Clock::duration>(Ms(c.sinceLastMs));
    EXPECT_NEAR(Ms(pacer.nextFrame(now, c.quiet) - now).count(), c.expectedWaitMs, 0.01) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Schedule, FramePacing,
    ::testing::Values(PaceCase{"early at 60 Hz", 60, 1, 1000.0 / 60 - 1},
                      PaceCase{"early by less than the slack", 60, 15, 0},
                      PaceCase{"on time, as vsync holds it", 60, 1000.0 / 60, 0},
                      PaceCase{"a slow frame", 60, 40, 0},
                      PaceCase{"early at 144 Hz", 144, 1, 1000.0 / 144 - 1},
                      PaceCase{"no rate told", 0, 1, 1000.0 / 60 - 1},
                      PaceCase{"a rate no display has", 1, 1, 1000.0 / 60 - 1},
                      PaceCase{"nothing new to show", 60, 1, 149, true},
                      PaceCase{"nothing new, and its longer period past", 60, 150, 0, true},
                      PaceCase{"nothing new, after a slow frame", 60, 400, 0, true}),
    caseName);

// A frame that starts a little late, as sleeps overshoot, keeps the
// display's cadence: the next is due a period after it was due.
TEST(FramePacer, ALateStartKeepsTheCadence)
{
    const FramePacer::Clock::time_point start{std::chrono::seconds(1000)};
    FramePacer pacer(50); // 20 ms
    pacer.frameStarts(start);
    const auto due = pacer.nextFrame(start + std::chrono::milliseconds(1));
    EXPECT_EQ(due, start + std::chrono::milliseconds(20));
    // The frame was due at 20 ms and starts at 20.5, yet the next is due at 40, not 40.5. Counting
    // from the actual start would add each delay to the schedule: at half a millisecond a frame,
    // 40 frames would lose a whole period.
    pacer.frameStarts(due + std::chrono::microseconds(500)); // woke half a millisecond late
    EXPECT_EQ(pacer.nextFrame(due + std::chrono::milliseconds(2)),
              start + std::chrono::milliseconds(40));
}
