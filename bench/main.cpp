// The program's costs measured against the bare engine and the bare Lua API
// doing the same work, in the same process and run; see docs/benchmarks.md.
//
//   vellicor_bench [--short] [benchmark flags]
//
// --short is the quick pass CI makes: smaller scenes, fewer lines, brief
// runs. Flags given after it override the defaults set here.

#include "BenchSupport.h"
#include "Benchmarks.h"
#include "Summary.h"

#include "app/EngineFailure.h"
#include "support/TestEngine.h"

#include <OgreException.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace
{
// Repetitions run in random order, so that a burst of load from the other
// work on the machine does not fall on one side of a comparison only.
std::vector<std::string> defaultFlags(bool quick)
{
    std::vector<std::string> flags{"--benchmark_enable_random_interleaving=true"};
    if (quick)
    {
        flags.push_back("--benchmark_repetitions=2");
        flags.push_back("--benchmark_min_time=0.01");
    }
    else
    {
        // Many short repetitions rather than a few long ones: a burst of
        // load then spoils a few repetitions, which the interval's inner
        // order statistics leave out, instead of a large share of them.
        flags.push_back("--benchmark_repetitions=20");
        flags.push_back("--benchmark_min_time=0.1");
    }
    return flags;
}

void configure(bool quick)
{
    BenchOptions& options = benchOptions();
    options.quick = quick;
    options.objectCounts =
        quick ? std::vector<int>{1000, 10000} : std::vector<int>{1000, 3000, 10000, 30000, 100000};
    options.memoryLines = quick ? 10000 : 100000;
    options.startupRuns = quick ? 2 : 20;
    options.memoryRuns = quick ? 2 : 6;
}

void registerAll(Summary& summary)
{
    registerSceneBenchmarks(summary);
    registerScriptBenchmarks(summary);
    registerConsoleBenchmarks(summary);
    registerFrameBenchmarks(summary);
    registerAnimationBenchmarks(summary);
    registerDrawBenchmarks(summary);
    registerStartupBenchmarks(summary);
    registerMemoryBenchmarks(summary);
    registerPacingBenchmarks(summary);
    registerOutputBenchmarks(summary);
}

// The engine as the tests have it, its log in a file only, so that the
// report stays readable. The window has the size the program's settings
// preselect, which the frame-rate measurements draw into.
template <class Work> int withEngine(const char* logFile, Work work)
{
    Engine::start(VELLICOR_BIN_DIR, 800, 600, logFile);
    const int status = work();
    releaseAll();
    releaseSharedParts();
    Engine::stop();
    return status;
}

// The tables, the plot, and the status: a failed measurement fails any
// run; a goal clearly missed fails a full run (a short one never judges).
int report(const Summary& summary, bool quick)
{
    summary.print(std::cout, !quick);
    const std::string plot = (benchOptions().outputFolder / "scene-costs.png").string();
    if (drawCostPlot(sceneCostCurves(summary), plot))
        std::cout << "\nplot: " << plot << "\n";
    if (summary.anyFailed())
        return 1;
    return !quick && summary.anyMissed() ? 1 : 0;
}

int runBenchmarks(int argc, char** argv)
{
    bool quick = false;
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--short") == 0)
            quick = true;
        else
            given.emplace_back(argv[i]);
    }
    configure(quick);

    std::vector<std::string> flags = defaultFlags(quick);
    flags.insert(flags.end(), given.begin(), given.end());
    std::vector<char*> args{argv[0]};
    for (std::string& flag : flags)
        args.push_back(flag.data());
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;

    Summary summary;
    const int status = withEngine("bench-engine.log",
                                  [&summary, quick]
                                  {
                                      registerAll(summary);
                                      benchmark::RunSpecifiedBenchmarks(&summary);
                                      return report(summary, quick);
                                  });
    benchmark::Shutdown();
    return status;
}

void printFailure(const std::string& text)
{
    std::cerr << "vellicor_bench: " << text << "\n";
}
} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY"))
    {
        std::cerr << "vellicor_bench: no X display; run it through tests/with-xvfb.sh, as "
                     "`make bench` does\n";
        return 1;
    }
    benchOptions().outputFolder = std::filesystem::current_path(); // before the engine moves it
    try
    {
        if (argc == 5 && std::strcmp(argv[1], "--memory-child") == 0)
            return withEngine(
                "bench-memory.log",
                [argv] { return runMemoryChild(argv[2], std::atoi(argv[3]), std::atoi(argv[4])); });
        return runBenchmarks(argc, argv);
    }
    catch (const Ogre::Exception& e)
    {
        if (reportEngineFailure(e, printFailure) == AfterFailure::ExitInHandler)
            std::exit(1);
        return 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "vellicor_bench: " << e.what() << "\n";
        return 1;
    }
}
