/*
 * Times whole process starts, of the program and of the bare engine, up to the first frame. Each
 * measurement runs a launcher as a child process, reads the time stamps it reports and hands the
 * first-frame time to the benchmark as manual time. The steps in between become counters, which
 * the summary rows look up by step name.
 */
#include "BenchSupport.h"
#include "Benchmarks.h"
#include "ChildProcess.h"
#include "Summary.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const Metric kPerOp{};
const char* const kProgram = "startup/program";
const char* const kEngine = "startup/engine";

// Steps both starts share, then the program's own, in the order they run.
const char* const kSteps[] = {"main", "resources", "window", "scene", "frame"};

struct Step
{
    std::string name;
    double seconds; // since the previous step ended, or since the process was started
};

struct StartReport
{
    double firstFrame = 0; // seconds from process start to the first frame
    std::vector<Step> steps;
};

StartReport parse(const ChildResult& child)
{
    StartReport report;
    std::istringstream lines(child.report);
    std::string name;
    long long at = 0, previous = child.started;
    // Each entry is a step name and a clock reading in nanoseconds, on the same clock as
    // child.started. With a start at 1000000000, "main 1020000000" gives 0.02 s, and a next
    // reading of 1070000000 gives that step 0.05 s.
    while (lines >> name >> at)
    {
        report.steps.push_back({name, double(at - previous) * 1e-9});
        previous = at;
        if (name == "frame")
            report.firstFrame = double(at - child.started) * 1e-9;
    }
    // firstFrame keeps its initial 0 when no "frame" entry was read; the exception then ends up as
    // the benchmark's error in start.
    if (report.firstFrame <= 0)
        throw std::runtime_error("the start never reported its first frame");
    return report;
}

// One start, from just before the process is made to its first frame.
StartReport startOnce(const std::string& mode)
{
    const fs::path& folder = programWorkingFolder();
    return parse(
        runChild(VELLICOR_STARTUP_LAUNCHER, {mode, folder.string()}, folder / (mode + ".out")));
}

void start(benchmark::State& state, const std::string& mode)
{
    for (auto _ : state)
    {
        try
        {
            const StartReport report = startOnce(mode);
            state.SetIterationTime(report.firstFrame);
            // These counter names must match kSteps, or the rows for the steps find no value.
            for (const Step& step : report.steps)
                state.counters[step.name] = step.seconds;
        }
        catch (const std::exception& e)
        {
            state.SkipWithError(e.what());
            break;
        }
    }
    state.counters[counter::kOps] = 1;
}

void addRows(Summary& summary)
{
    summary.addPair("start-up, process start to first frame", kProgram, kEngine, kPerOp);
    for (const char* step : kSteps)
        summary.addPair(std::string("  step `") + step + "`", kProgram, kEngine,
                        Metric{step, Unit::Seconds});
}

std::optional<Judgement> judgeStartup(const Summary& s)
{
    const auto r = s.ratios(kProgram, kEngine, kPerOp);
    if (!r)
        return std::nullopt;
    return atMost(*r, 1.10, formatRatio);
}
} // namespace

void registerStartupBenchmarks(Summary& summary)
{
    const std::pair<const char*, const char*> starts[] = {{kProgram, "program"},
                                                          {kEngine, "engine"}};
    // One iteration per repetition makes each repetition a single start, so the summary's interval
    // is over separate starts.
    for (const auto& [name, mode] : starts)
        addBenchmark(name, [mode = std::string(mode)](benchmark::State& s) { start(s, mode); })
            ->Iterations(1)
            ->Repetitions(benchOptions().startupRuns)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    addRows(summary);
    summary.addGoal("start-up program / bare engine <= 1.10", judgeStartup);
}
