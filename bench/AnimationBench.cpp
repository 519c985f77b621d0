/*
 * Times the same thousand turns three ways: by a Lua onFrame calling setOrientation, by the same
 * Lua loop calling an empty binding, and by a C++ frame listener. The summary subtracts the second
 * from the first and compares the rest with the third. A further run sets colours and records what
 * heap and materials were gained after its first frame. The runs share one Lua state and one
 * scene, so each makes sure of its objects before timing, and the Lua runs clear their globals
 * afterwards.
 */
#include "BenchSupport.h"
#include "Benchmarks.h"
#include "Summary.h"

#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"
#include "support/TestEngine.h"

#include <OgreFrameListener.h>
#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <vector>

// What a scene animated by onFrame costs: turns and colours set every frame
// on a thousand objects.

namespace
{
constexpr int kObjects = 1000;
constexpr float kFrameSeconds = 1.0f / 60.0f;
const Metric kPerOp{};
// Each of these names both registers a benchmark and finds its results for the summary, so the two
// uses must stay the same.
const char* const kTurnLua = "onFrame/turn-1000/program";
const char* const kTurnFloor = "onFrame/turn-1000/lua-floor";
const char* const kTurnEngine = "onFrame/turn-1000/engine-listener";
const char* const kColours = "onFrame/setColour-1000/1000-frames";
const char* const kHeapGrowth = "heapGrowth";
const char* const kMaterialGrowth = "materialGrowth";

// The turn every object gets in one frame, from Lua: call names the global
// called (setOrientation, or the empty binding for Lua's own cost).
void turnFromLua(benchmark::State& state, const char* call)
{
    // Called for its effect: it gives Lua the scene operations and the empty binding, without
    // which the floor run would call nil.
    sharedObjects();
    ensureEngineObjects(kObjects);
    // The names are built here, outside the timed loop, so that joining strings is not measured.
    // At 1/60 s a frame the angle grows by about 1.5 degrees, so in the first frame o1 is turned
    // to 2.5 and o2 to 3.5.
    runSetupLua("names = {} for i = 1, " + std::to_string(kObjects) +
                " do names[i] = 'o' .. i end angle = 0 frames = 0"
                " function onFrame(dt) angle = angle + 90 * dt frames = frames + 1"
                " for i = 1, #names do " +
                call + "(names[i], angle + i, 30, 0) end end");
    ScriptManager* scripts = Engine::scripts();
    for (auto _ : state)
        scripts->frame(kFrameSeconds);
    // The chunk counts its own frames; had onFrame stopped part way, the remaining iterations
    // would have timed almost nothing and made the result look fast.
    if (!luaGlobalIs("frames", double(state.iterations())))
        state.SkipWithError("onFrame did not run every frame, or was removed");
    // The Lua state outlives this benchmark, and an onFrame left in it would run in the frames of
    // the next one.
    runSetupLua("onFrame = nil names = nil angle = nil frames = nil");
    state.counters[counter::kOps] = kObjects;
}

// The same turns made by a frame listener through the engine's own calls:
// the node looked up by name, its turn built from the same three angles.
class TurningListener : public Ogre::FrameListener
{
public:
    TurningListener()
    {
        // Made before timing starts, as the Lua side makes its own list.
        for (int i = 1; i <= kObjects; ++i)
            mNames.push_back(objectName(i));
    }
    bool frameStarted(const Ogre::FrameEvent& event) override
    {
        mAngle += 90 * event.timeSinceLastFrame;
        for (std::size_t i = 0; i < mNames.size(); ++i)
        {
            // Here i starts at 0 and in Lua at 1, hence i + 1: the object o1 gets angle + 1 on
            // both sides.
            const Ogre::Degree yaw(mAngle + Ogre::Real(i + 1)), pitch(30), roll(0);
            Engine::scene->getSceneNode(mNames[i])->setOrientation(
                Ogre::Quaternion(yaw, Ogre::Vector3::UNIT_Y) *
                Ogre::Quaternion(pitch, Ogre::Vector3::UNIT_X) *
                Ogre::Quaternion(roll, Ogre::Vector3::UNIT_Z));
        }
        return true;
    }

private:
    std::vector<std::string> mNames;
    Ogre::Real mAngle = 0;
};

// Calls the listener directly and does not add it to the root, so the time holds the turns and no
// drawing.
void turnFromEngine(benchmark::State& state)
{
    ensureEngineObjects(kObjects);
    TurningListener turning;
    Ogre::FrameListener* listener = &turning;
    benchmark::DoNotOptimize(listener); // called as the engine calls it, through the base
    Ogre::FrameEvent event{};
    event.timeSinceLastFrame = event.timeSinceLastEvent = kFrameSeconds;
    for (auto _ : state)
        listener->frameStarted(event);
    state.counters[counter::kOps] = kObjects;
}

// Each object's colour moves along a palette of a hundred colours frame by
// frame, so every frame shows the first frame's colours on other objects:
// after the first frame no colour is new, and memory must not grow.
void coloursEveryFrame(benchmark::State& state)
{
    sharedObjects();
    ensureEngineObjects(kObjects);
    // k goes from 0 to 1 in steps of 1/99. In frame 1 the object o98 has 99 % 100 / 99 = 1 and o99
    // has 100 % 100 / 99 = 0. A thousand objects in a row meet each of the hundred remainders ten
    // times, so one frame already uses the whole palette.
    runSetupLua("names = {} for i = 1, " + std::to_string(kObjects) +
                " do names[i] = 'o' .. i end frames = 0"
                " function onFrame(dt) frames = frames + 1"
                " for i = 1, #names do local k = (i + frames) % 100 / 99"
                " setColour(names[i], k, 0.5, 1 - k) end end");
    ScriptManager* scripts = Engine::scripts();
    double heapGrowth = 0, materialGrowth = 0;
    for (auto _ : state)
    {
        scripts->frame(kFrameSeconds); // the first frame's colours
        // A full collection before both readings keeps garbage that Lua has yet to free from
        // counting as growth.
        runSetupLua("collectgarbage('collect')");
        const double heap = double(heapInUse()), materials = double(Engine::materialCount());
        // Starts at 1 because the first frame has been run already: 999 more make the thousand
        // that the check on frames expects.
        for (int frame = 1; frame < 1000; ++frame)
            scripts->frame(kFrameSeconds);
        runSetupLua("collectgarbage('collect')");
        heapGrowth = double(heapInUse()) - heap;
        materialGrowth = double(Engine::materialCount()) - materials;
    }
    if (!luaGlobalIs("frames", 1000.0 * double(state.iterations())))
        state.SkipWithError("onFrame did not run every frame, or was removed");
    runSetupLua("onFrame = nil names = nil frames = nil");
    // The object count would still be right, so ensureEngineObjects would pass these coloured
    // objects on to the next benchmark; with them removed it builds new ones.
    clearAllObjects();
    state.counters[kHeapGrowth] = heapGrowth;
    state.counters[kMaterialGrowth] = materialGrowth;
}
} // namespace

void registerAnimationBenchmarks(Summary& summary)
{
    addBenchmark(kTurnLua, [](benchmark::State& s) { turnFromLua(s, "setOrientation"); })
        ->Unit(benchmark::kMicrosecond);
    addBenchmark(kTurnFloor, [](benchmark::State& s) { turnFromLua(s, kEmptyBinding); })
        ->Unit(benchmark::kMicrosecond);
    addBenchmark(kTurnEngine, turnFromEngine)->Unit(benchmark::kMicrosecond);
    // One iteration is a thousand frames already, and the growth kept is that of the last
    // iteration.
    addBenchmark(kColours, coloursEveryFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

    summary.addPair("onFrame turning 1000 objects, per object", kTurnLua, kTurnEngine, kPerOp);
    summary.addSingle("  Lua's loop and call alone", kTurnFloor, kPerOp);
    summary.addSingle("setColour on 1000 objects every frame: heap growth over 1000 frames",
                      kColours, Metric{kHeapGrowth, Unit::Bytes});
    summary.addSingle("  colour materials made beyond the first frame's", kColours,
                      Metric{kMaterialGrowth, Unit::Count});
    summary.addGoal(
        "onFrame turning 1000 objects: the program's own share per object (program - Lua's loop "
        "calling an empty C function) / the engine's turn from a frame listener <= 1.5",
        [](const Summary& s) -> std::optional<Judgement>
        {
            const auto p = s.series(kTurnLua, kPerOp), f = s.series(kTurnFloor, kPerOp),
                       e = s.series(kTurnEngine, kPerOp);
            // The ratio needs all three series; with one absent there is no judgement.
            if (!p || !f || !e)
                return std::nullopt;
            // With 300 ns for the program, 100 for the floor and 150 for the engine, the own share
            // is 200 and the ratio 1.33, within the limit of 1.5.
            const Series own = combine(*p, *f, [](double x, double y) { return x - y; });
            return atMost(combine(own, *e, [](double x, double y) { return x / y; }), 1.5,
                          formatRatio);
        });
    summary.addGoal("setColour on 1000 objects every frame: no heap growth over 1000 frames "
                    "beyond the first frame's colours",
                    [](const Summary& s) -> std::optional<Judgement>
                    {
                        const auto g = s.series(kColours, Metric{kHeapGrowth, Unit::Bytes});
                        if (!g)
                            return std::nullopt;
                        // The limit is zero bytes, so a heap that shrank meets the goal too.
                        return atMost(*g, 0, formatBytes);
                    });
}
