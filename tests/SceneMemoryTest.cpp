#include "EngineEnvironment.h"
#include "LuaGlobal.h"
#include "platform/Memory.h"
#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"

#include <Ogre.h>
#include <gtest/gtest.h>

// The scene's own memory has a ceiling: a loop of createObject stops making
// objects once the process holds that much, the line ends, and the scene and
// the program live on. `make test` runs this inside a memory cgroup a little
// above the lowered ceiling (tests/in-memory-cgroup.sh), where, without the
// ceiling, the kernel ends the test process instead.
namespace
{
// Room for some 60,000 objects: enough to tell a ceiling from a stop far
// below it, and few enough to fill in seconds (minutes under ASan).
constexpr std::uint64_t kRoom = std::uint64_t(128) << 20; // above what the process holds now
constexpr std::uint64_t kLeastPerObject = 1024;           // an object costs about 2 KB

class SceneMemoryCeiling : public ::testing::Test
{
protected:
    void SetUp() override { scripts->setObjectManager(&objects); }
    void TearDown() override
    {
        scripts->setObjectManager(nullptr);
        Engine::clearObjects();
        scripts->execute("made, after = nil, nil");
    }

    std::string global(const char* name) { return globalText(scripts->state(), name); }

    const std::uint64_t limit = processMemory() + kRoom;
    ObjectManager objects{Engine::scene, limit};
    ScriptManager* scripts = Engine::scripts();
};
} // namespace

TEST_F(SceneMemoryCeiling, ALoopOfCreateObjectEndsAtTheCeilingAndTheSceneStays)
{
    ASSERT_GT(processMemory(), 0u) << "the process's memory cannot be told here";
    scripts->execute("made = 0 for i = 1, 1e7 do createObject('cube.mesh', 'x' .. i) end"
                     " made = 'to the end'");
    EXPECT_EQ(global("made"), "to the end") << "the line did not end normally";
    const int made = Engine::entityCount();
    EXPECT_GT(made, 10000) << "stopped far below the ceiling";
    // Lua's own garbage (the names) grows the process too, under Lua's own
    // ceiling: the objects are what this ceiling bounds.
    EXPECT_LT(made, int(kRoom / kLeastPerObject)) << "more objects than the room holds";

    scripts->execute("createObject('cube.mesh', 'one more') after = 'runs'");
    EXPECT_EQ(global("after"), "runs") << "the program no longer runs lines";
    EXPECT_FALSE(Engine::scene->hasSceneNode("one more")) << "made past the ceiling";
    for (const char* name : {"x1", "x1000"})
        EXPECT_TRUE(Engine::scene->hasSceneNode(name)) << name << " was lost";
    // The cubes sit at the origin, in the middle of the frame.
    EXPECT_NE(
        Engine::pixelAt(int(Engine::window->getWidth() / 2), int(Engine::window->getHeight() / 2)),
        0u)
        << "the objects made are not drawn";
}
