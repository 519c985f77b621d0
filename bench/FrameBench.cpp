#include "BenchSupport.h"
#include "Benchmarks.h"
#include "Summary.h"

#include "app/MainListener.h"
#include "input/InputHandler.h"
#include "scene/ObjectManager.h"
#include "support/TestEngine.h"

#include <OgreFrameListener.h>

#include <memory>

namespace
{
constexpr double kFrameSeconds = 1.0 / 60.0; // the 16.7 ms of a 60 Hz frame
const Metric kPerOp{};
const char* const kProgram = "frameStarted/program";
const char* const kEmpty = "frameStarted/empty-listener";

// What the engine calls when the program adds nothing to a frame.
class EmptyListener : public Ogre::FrameListener
{
};

// The program's listener on the real window, wired as the program wires
// it: the window's messages pumped (the window is registered for that by
// the program's start-up), the keyboard read through OIS.
MainListener& programListener()
{
    static std::unique_ptr<InputHandler> input;
    static std::unique_ptr<MainListener> listener;
    if (!listener)
    {
        input = std::make_unique<InputHandler>(Engine::window, &sharedConsole());
        listener = std::make_unique<MainListener>(Engine::window, input.get(), &sharedObjects());
        atRelease(
            []
            {
                listener.reset();
                input.reset();
            });
    }
    return *listener;
}

void runFrames(benchmark::State& state, Ogre::FrameListener* listener)
{
    benchmark::DoNotOptimize(listener); // called as the engine calls it, through the base
    Ogre::FrameEvent event{};
    event.timeSinceLastFrame = event.timeSinceLastEvent = Ogre::Real(kFrameSeconds);
    bool keepGoing = true;
    for (auto _ : state)
    {
        keepGoing = listener->frameStarted(event);
        benchmark::DoNotOptimize(keepGoing);
        if (!keepGoing)
            break;
    }
    if (!keepGoing)
        state.SkipWithError("the listener asked to stop rendering");
    state.counters[counter::kOps] = 1;
}
} // namespace

void registerFrameBenchmarks(Summary& summary)
{
    addBenchmark(kProgram, [](benchmark::State& s) { runFrames(s, &programListener()); })
        ->Unit(benchmark::kMicrosecond);
    addBenchmark(kEmpty,
                 [](benchmark::State& s)
                 {
                     EmptyListener empty;
                     runFrames(s, &empty);
                 })
        ->Unit(benchmark::kMicrosecond);
    summary.addSingle("frameStarted per frame, the program's listener", kProgram, kPerOp);
    summary.addSingle("frameStarted per frame, an empty listener", kEmpty, kPerOp);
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
}
