#include "BenchSupport.h"
#include "Benchmarks.h"
#include "Summary.h"

#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"
#include "support/TestEngine.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <pthread.h>
#include <thread>

// How long a line that never ends runs on after Ctrl+C goes down on the
// keyboard, for lines whose every step is a slow call: the stop watcher
// must see the key within a few hundredths of a second however few
// instructions the line gets through.
namespace
{
using Clock = std::chrono::steady_clock;
const Metric kLatencyMetric{"latency", Unit::Seconds};
constexpr double kStopWithin = 0.2; // seconds

struct Line
{
    const char* label;
    const char* setup; // run first, unguarded by the measurement
    const char* text;  // never ends unless stopped
    bool atTheCeiling; // the scene at its memory ceiling: every createObject refused
};

const Line kLines[] = {
    {"createObject refused at the scene's memory ceiling", "",
     "for i = 1, 1e9 do createObject('cube.mesh', 'c' .. i) end", true},
    {"objects() over 5,000 groups", "for i = 1, 5000 do createGroup('g' .. i) end",
     "while true do local t = objects() end", false},
    {"string.rep of 50 MB", "", "while true do local s = string.rep('x', 50e6) end", false},
};

std::string nameOf(const Line& line)
{
    return std::string("stop/ctrl-c-held/") + line.label;
}

// One stop: the line runs, Ctrl+C goes down 0.3 s later, and the time from
// then to the line's end is the latency. A line still running 10 s later
// is ended by SIGINT, and the measurement fails.
double measureOnce(const Line& line, bool& failed)
{
    const pthread_t runner = pthread_self();
    std::atomic<bool> done{false};
    std::atomic<Clock::rep> pressed{0};
    std::thread presser(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // From before xdotool starts: its start-up counts against the
            // program, so the figure is an upper bound.
            pressed = Clock::now().time_since_epoch().count();
            std::system("xdotool keydown Control_L c");
            for (int i = 0; i < 100 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done)
            {
                failed = true;
                pthread_kill(runner, SIGINT);
            }
        });
    Engine::scripts()->execute(line.text);
    const Clock::time_point ended = Clock::now();
    done = true;
    presser.join();
    std::system("xdotool keyup c Control_L");
    const Clock::time_point down{Clock::duration(pressed.load())};
    return std::chrono::duration<double>(ended - down).count();
}

void measure(benchmark::State& state, const Line& line)
{
    ObjectManager& shared = sharedObjects();
    ScriptManager* scripts = Engine::scripts();
    std::unique_ptr<ObjectManager> full;
    if (line.atTheCeiling) // a ceiling at what the process holds now: every call is refused
    {
        full = std::make_unique<ObjectManager>(Engine::scene, 1);
        scripts->setObjectManager(full.get());
    }
    runSetupLua(line.setup);
    bool failed = false;
    for (auto _ : state)
    {
        const double latency = measureOnce(line, failed);
        if (failed)
        {
            state.SkipWithError("the line was not stopped within 10 s");
            break;
        }
        state.counters[kLatencyMetric.counterName] = latency;
        state.SetIterationTime(latency > 0 ? latency : 1e-9);
    }
    scripts->setObjectManager(&shared);
    full.reset();
    Engine::clearObjects();
    state.counters[counter::kOps] = 1;
}

std::string formatLatency(double seconds)
{
    return formatSeconds(seconds);
}
} // namespace

void registerStopBenchmarks(Summary& summary)
{
    const int runs = benchOptions().quick ? 2 : 5;
    for (const Line& line : kLines)
    {
        addBenchmark(nameOf(line), [&line](benchmark::State& s) { measure(s, line); })
            ->Iterations(1)
            ->Repetitions(runs)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        summary.addSingle(std::string("Ctrl+C held to the line's stop, ") + line.label,
                          nameOf(line), kLatencyMetric);
    }
    summary.addGoal("a line stopped within 0.2 s of Ctrl+C, whatever it calls",
                    [](const Summary& s) -> std::optional<Judgement>
                    {
                        std::vector<std::pair<std::string, Judgement>> parts;
                        for (const Line& line : kLines)
                        {
                            const auto latencies = s.series(nameOf(line), kLatencyMetric);
                            if (!latencies)
                                return std::nullopt;
                            parts.emplace_back(line.label,
                                               atMost(*latencies, kStopWithin, formatLatency));
                        }
                        return allOf(parts);
                    });
}
