#include "BenchSupport.h"
#include "Benchmarks.h"
#include "ChildProcess.h"
#include "Summary.h"

#include <sstream>
#include <stdexcept>

namespace
{
const char* const kIdle = "pacing/idle-program";
const char* const kPaced = "pacing/key-to-frame/paced";
const char* const kUnpaced = "pacing/key-to-frame/unpaced";
const char* const kCores = "cores";
const char* const kLatency = "latency";
const Metric kCoresMetric{kCores, Unit::Count};
const Metric kLatencyMetric{kLatency, Unit::Seconds};
constexpr double kIdleCores = 0.1; // of a core, for an empty scene
// A program held by vsync shows a key at most one display period, plus the
// frame's own time, after the key: paced latency less unpaced (the frame's
// time and the keyboard's read) at most the period of the benchmarks'
// display, which says no rate (the pacer's default, 60 Hz).
constexpr double kDisplayPeriod = 1 / 60.0; // seconds

// One run of the whole program in the mode; the value it reports after
// the word.
double runProgram(const std::string& mode, const std::string& word)
{
    const ChildResult child =
        runChild(VELLICOR_STARTUP_LAUNCHER, {mode, programWorkingFolder().string()},
                 programWorkingFolder() / (mode + ".out"));
    std::istringstream report(child.report);
    std::string seen;
    double value = 0;
    // The report must start with the expected word and a number, such as "cores 0.05"; anything
    // else throws with the report's text, and measure turns that into a skipped benchmark.
    if (!(report >> seen >> value) || seen != word)
        throw std::runtime_error(mode + " reported \"" + child.report + "\"");
    return value;
}

void measure(benchmark::State& state, const std::string& mode, const char* counterName)
{
    for (auto _ : state)
    {
        try
        {
            const double value = runProgram(mode, counterName);
            state.counters[counterName] = value;
            // The value also stands in as the manual time, so 0.05 cores is listed as 50 ms; the
            // counter is the figure to judge by. A value of zero or less is replaced to keep the
            // time positive.
            state.SetIterationTime(value > 0 ? value : 1e-9);
        }
        catch (const std::exception& e)
        {
            state.SkipWithError(e.what());
            break;
        }
    }
    state.counters[counter::kOps] = 1;
}

std::string formatCores(double cores)
{
    std::ostringstream out;
    out.precision(3);
    out << cores << " cores";
    return out.str();
}

std::optional<Judgement> judgeIdle(const Summary& s)
{
    const auto cores = s.series(kIdle, kCoresMetric);
    if (!cores)
        return std::nullopt;
    return atMost(*cores, kIdleCores, formatCores);
}

std::optional<Judgement> judgeLatency(const Summary& s)
{
    const auto paced = s.series(kPaced, kLatencyMetric);
    const auto unpaced = s.series(kUnpaced, kLatencyMetric);
    if (!paced || !unpaced)
        return std::nullopt;
    return atMost(combine(*paced, *unpaced, [](double p, double u) { return p - u; }),
                  kDisplayPeriod, formatSeconds);
}
} // namespace

void registerPacingBenchmarks(Summary& summary)
{
    const int runs = benchOptions().quick ? 2 : 6;
    addBenchmark(kIdle, [](benchmark::State& s) { measure(s, "idle", kCores); })
        ->Iterations(1)
        ->Repetitions(runs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    const std::pair<const char*, const char*> latencies[] = {{kPaced, "latency-paced"},
                                                             {kUnpaced, "latency-unpaced"}};
    for (const auto& [name, mode] : latencies)
        addBenchmark(name, [mode = std::string(mode)](benchmark::State& s)
                     { measure(s, mode, kLatency); })
            ->Iterations(1)
            ->Repetitions(runs)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    summary.addSingle("idle program (empty scene, console hidden), processor cores", kIdle,
                      kCoresMetric);
    summary.addPair("key to the frame that shows it, paced / unpaced frames", kPaced, kUnpaced,
                    kLatencyMetric);
    summary.addGoal("idle program <= 0.1 of a core", judgeIdle);
    summary.addGoal("key to frame, paced - unpaced <= one display period (16.7 ms)", judgeLatency);
}
