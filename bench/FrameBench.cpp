#include "BenchSupport.h"
#include "Benchmarks.h"
#include "Summary.h"

#include "app/RenderLoop.h"
#include "app/RunningProgram.h"
#include "input/InputHandler.h"
#include "platform/Watchdog.h"
#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"
#include "support/TestEngine.h"

#include <Ogre.h>

#include <lua.hpp>

#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace
{
constexpr double kFrameSeconds = 1.0 / 60.0; // the 16.7 ms of a 60 Hz frame
const Metric kPerOp{};
const char* const kProgram = "RenderLoop::step/program";
const char* const kEmpty = "renderOneFrame/engine-alone";
const char* const kWithHook = "RenderLoop::step/program-empty-onFrame";
const char* const kHookAlone = "ScriptManager::frame/empty-onFrame";
const char* const kNoHookAlone = "ScriptManager::frame/no-onFrame";
const char* const kWatching = "ScriptManager::frame/watching";
const char* const kWatchLookEveryFrame = "ScriptManager::frame/watching-look-every-frame";

// The program's render loop on the real window, wired as the program wires
// it: the window's messages pumped (the window is registered for that by
// the program's start-up), the keyboard read through OIS; unpaced, so that
// a step is the frame's work and its drawing, with no wait.
RenderLoop& programLoop()
{
    static std::unique_ptr<InputHandler> input;
    static std::unique_ptr<RunningProgram> program;
    static std::unique_ptr<Watchdog> watchdog;
    static std::unique_ptr<RenderLoop> loop;
    if (!loop)
    {
        setenv("VELLICOR_UNPACED_FRAMES", "1", 1);
        input = std::make_unique<InputHandler>(Engine::window, &sharedConsole());
        program = std::make_unique<RunningProgram>(Engine::window, *input, &sharedObjects());
        watchdog = std::make_unique<Watchdog>(nullptr);
        loop = std::make_unique<RenderLoop>(
            *Engine::root, Engine::window,
            FrameParts{*input, sharedConsole(), sharedObjects(), *Engine::scripts(), *program},
            *watchdog);
        atRelease(
            []
            {
                loop.reset();
                watchdog.reset();
                program.reset();
                input.reset();
            });
    }
    return *loop;
}

// Frames of the program's loop, or of the engine alone with the same
// drawing: the difference is the program's own per-frame work.
void runFrames(benchmark::State& state, bool program)
{
    RenderLoop* loop = program ? &programLoop() : nullptr;
    bool keepGoing = true;
    for (auto _ : state)
    {
        keepGoing = loop ? loop->step() : Engine::root->renderOneFrame();
        benchmark::DoNotOptimize(keepGoing);
        if (!keepGoing)
            break;
    }
    if (!keepGoing)
        state.SkipWithError("the frame asked to stop rendering");
    state.counters[counter::kOps] = 1;
}

bool onFrameIsAFunction()
{
    lua_State* L = Engine::scripts()->state();
    lua_getglobal(L, "onFrame");
    const bool function = lua_isfunction(L, -1);
    lua_pop(L, 1);
    return function;
}

// Runs the body with an onFrame that does nothing defined, or with none;
// the hook must be called and still be there at the end.
void withHook(benchmark::State& state, bool defined, const std::function<void()>& body)
{
    if (defined)
    {
        runSetupLua("hookCalls = 0 function onFrame(dt) hookCalls = hookCalls + 1 end");
        Engine::scripts()->frame(0.01f);
        if (!luaGlobalIs("hookCalls", 1))
            state.SkipWithError("onFrame was not called");
        runSetupLua("hookCalls = nil function onFrame(dt) end");
    }
    body();
    if (onFrameIsAFunction() != defined)
        state.SkipWithError("onFrame was removed, or there was one where none should be");
    runSetupLua("onFrame = nil");
}

void runHookAlone(benchmark::State& state)
{
    ScriptManager* scripts = Engine::scripts();
    for (auto _ : state)
        scripts->frame(Ogre::Real(kFrameSeconds));
    state.counters[counter::kOps] = 1;
}

// Frames while watch(path) watches a file nobody saves: between looks a
// frame reads the clock; a look is a stat. lookEveryFrame makes every frame
// look, the price a look adds to the frame it falls in. The file must run
// once, when watched, and never again.
void runWatching(benchmark::State& state, bool lookEveryFrame)
{
    char path[] = "/tmp/vellicor-bench-watch-XXXXXX";
    const int file = mkstemp(path);
    if (file < 0 || write(file, "watchedRuns = (watchedRuns or 0) + 1\n", 37) != 37)
    {
        state.SkipWithError("cannot write the watched file");
        return;
    }
    close(file);
    runSetupLua(std::string("watch('") + path + "')");
    if (!luaGlobalIs("watchedRuns", 1))
        state.SkipWithError("watch did not run the file");
    ScriptManager* scripts = Engine::scripts();
    for (auto _ : state)
    {
        if (lookEveryFrame)
            scripts->watch().nextLook = {};
        scripts->frame(Ogre::Real(kFrameSeconds));
    }
    if (!luaGlobalIs("watchedRuns", 1))
        state.SkipWithError("the unchanged file ran again");
    runSetupLua("watch(nil) watchedRuns = nil");
    unlink(path);
    state.counters[counter::kOps] = 1;
}
} // namespace

void registerFrameBenchmarks(Summary& summary)
{
    addBenchmark(kProgram, [](benchmark::State& s) { runFrames(s, true); })
        ->Unit(benchmark::kMicrosecond);
    addBenchmark(kEmpty, [](benchmark::State& s) { runFrames(s, false); })
        ->Unit(benchmark::kMicrosecond);
    addBenchmark(kWithHook,
                 [](benchmark::State& s) { withHook(s, true, [&s] { runFrames(s, true); }); })
        ->Unit(benchmark::kMicrosecond);
    addBenchmark(kHookAlone,
                 [](benchmark::State& s) { withHook(s, true, [&s] { runHookAlone(s); }); })
        ->Unit(benchmark::kMicrosecond);
    addBenchmark(kNoHookAlone,
                 [](benchmark::State& s) { withHook(s, false, [&s] { runHookAlone(s); }); })
        ->Unit(benchmark::kMicrosecond);
    summary.addSingle("a frame of the program's render loop", kProgram, kPerOp);
    summary.addPair("a frame of the render loop, an onFrame that does nothing / none", kWithHook,
                    kProgram, kPerOp);
    summary.addPair("ScriptManager::frame, an onFrame that does nothing / none", kHookAlone,
                    kNoHookAlone, kPerOp);
    summary.addSingle("a frame of the engine alone, the same drawing", kEmpty, kPerOp);
    addBenchmark(kWatching, [](benchmark::State& s) { runWatching(s, false); })
        ->Unit(benchmark::kMicrosecond);
    addBenchmark(kWatchLookEveryFrame, [](benchmark::State& s) { runWatching(s, true); })
        ->Unit(benchmark::kMicrosecond);
    summary.addPair("ScriptManager::frame, watching a file / not", kWatching, kNoHookAlone, kPerOp);
    summary.addPair("ScriptManager::frame, watching with a look every frame / not",
                    kWatchLookEveryFrame, kNoHookAlone, kPerOp);
    // Judged on the frame a look falls in, the dearest: a look comes every
    // 0.25 s, one frame in fifteen at 60 Hz, and the others only read the
    // clock.
    summary.addGoal(
        "watching a file adds < 1% of a 16.7 ms frame, in the frame that looks",
        [](const Summary& s) -> std::optional<Judgement>
        {
            const auto with = s.series(kWatchLookEveryFrame, kPerOp);
            const auto none = s.series(kNoHookAlone, kPerOp);
            if (!with || !none)
                return std::nullopt;
            const Series share = combine(
                *with, *none, [](double x, double y) { return (x - y) / kFrameSeconds * 100.0; });
            return atMost(share, 1.0, [](double percent) { return formatRatio(percent) + "%"; });
        });
    summary.addGoal(
        "program's own per-frame work < 0.1% of a 16.7 ms frame",
        [](const Summary& s) -> std::optional<Judgement>
        {
            const auto p = s.series(kProgram, kPerOp), e = s.series(kEmpty, kPerOp);
            if (!p || !e)
                return std::nullopt;
            const Series share =
                combine(*p, *e, [](double x, double y) { return (x - y) / kFrameSeconds * 100.0; });
            return atMost(share, 0.1, [](double percent) { return formatRatio(percent) + "%"; });
        });
    // Judged on ScriptManager::frame, the only part of a frame the hook
    // changes: the whole frame's time varies by more than the goal from
    // one repetition to the next, with the window system's calls in it.
    summary.addGoal("an onFrame that does nothing adds < 1 us to a frame",
                    [](const Summary& s) -> std::optional<Judgement>
                    {
                        const auto alone = s.series(kHookAlone, kPerOp);
                        const auto none = s.series(kNoHookAlone, kPerOp);
                        const auto with = s.series(kWithHook, kPerOp);
                        const auto without = s.series(kProgram, kPerOp);
                        if (!alone || !none || !with || !without)
                            return std::nullopt;
                        const auto minus = [](double x, double y) { return x - y; };
                        Judgement j = atMost(combine(*alone, *none, minus), 1e-6, formatSeconds);
                        j.measured +=
                            " in ScriptManager::frame (whole frames: " +
                            describe(estimate(combine(*with, *without, minus)), formatSeconds) +
                            ")";
                        return j;
                    });
}
