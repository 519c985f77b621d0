/*
 * Measures what the program keeps in memory as lines are run and as objects are made, and judges
 * the results against goals. A line benchmark starts this executable again as a child; the child
 * runs the lines, reads its own resident set and heap, and writes name and value pairs to a
 * descriptor, which the parent parses into benchmark counters. Object benchmarks run in the
 * benchmark process itself and clear the scene around each measurement. Registration also adds the
 * summary rows and goals, which find the results by benchmark name and counter name, so both sides
 * share the constants.
 */
#include "BenchSupport.h"
#include "Benchmarks.h"
#include "ChildProcess.h"
#include "Summary.h"

#include "console/DebugConsole.h"
#include "platform/Memory.h"
#include "script/ScriptManager.h"
#include "support/TestEngine.h"

#include <Ogre.h>
#include <lua.hpp>
#include <unistd.h>

#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

namespace
{
constexpr int kObjects = 10000;
constexpr int kGoalLines = 100000;
constexpr double kMiB = 1024.0 * 1024.0;

const char* const kLinesPrefix = "memory/lines/";
// Each name here must have a branch in lineRunner, which throws for one it does not know.
const char* const kLineRunners[] = {"console", "typing", "execute", "lua-api"};
const char* const kLuaObjects = "memory/objects/lua";
const char* const kEngineObjects = "memory/objects/engine";

// These names travel through the child's report, which is read back with >>, so a name containing
// a space would break the parsing.
const char* const kGrowth = "rss_growth";
const char* const kHeapGrowth = "heap_growth";
const char* const kText = "history_text";
const char* const kBeyondText = "beyond_text";
const char* const kPerObject = "bytes_per_object";

std::string linesName(const std::string& runner)
{
    return kLinesPrefix + runner;
}

// Line i of a run: values returned and failures of both kinds, every line
// different, as a user's lines would be.
std::string line(int i)
{
    // The four kinds take turns: 4 gives "return 4", 5 gives "return 'v5', {}", 6 gives a line
    // that raises 'e6' when run, and 7 gives "return 7 +".
    const std::string n = std::to_string(i);
    switch (i % 4)
    {
    case 0:
        return "return " + n;
    case 1:
        return "return 'v" + n + "', {}";
    case 2:
        return "error('e" + n + "')";
    default:
        return "return " + n + " +"; // does not compile
    }
}

void typeAndEnter(DebugConsole& console, const std::string& text)
{
    typeInto(console, text);
    console.handleKey(OIS::KeyEvent(nullptr, OIS::KC_RETURN, 13));
    console.runTypedLines();
}

// The console's editing and the line's run, without the Enter that records
// it: what the console costs apart from its history.
void typeEraseAndExecute(DebugConsole& console, const std::string& text)
{
    // One Backspace is sent per byte typed, which matches one per character because line() makes
    // plain ASCII; otherwise leftovers would pile up from line to line.
    typeInto(console, text);
    for (std::size_t i = 0; i < text.size(); ++i)
        console.handleKey(OIS::KeyEvent(nullptr, OIS::KC_BACK, 8));
    Engine::scripts()->execute(text);
}

void rawRun(const std::string& text)
{
    runRaw(Engine::scripts()->state(), text.c_str());
}

void collectLuaGarbage()
{
    runSetupLua("collectgarbage('collect')");
}

// Set-up such as showing the console happens once here, outside the returned function, so the
// measured loop pays for the lines alone. The console is held by reference and must outlive the
// runner.
std::function<void(const std::string&)> lineRunner(const std::string& runner)
{
    if (runner == "console")
    {
        DebugConsole& console = sharedConsole();
        console.setVisible(true);
        return [&console](const std::string& l) { typeAndEnter(console, l); };
    }
    if (runner == "typing")
    {
        DebugConsole& console = sharedConsole();
        console.setVisible(true);
        return [&console](const std::string& l) { typeEraseAndExecute(console, l); };
    }
    if (runner == "execute")
        return [](const std::string& l) { Engine::scripts()->execute(l); };
    if (runner == "lua-api")
        return rawRun;
    throw std::runtime_error("no line runner " + runner);
}

// In a fresh process, so that no earlier measurement has grown the
// allocator or the history: a first hundredth of the lines settles Lua's
// collector, then the resident set is read around the run proper.
std::map<std::string, double> measureLines(const std::string& runner, int lines)
{
    const auto run = lineRunner(runner);
    // The settling lines are numbered after the measured ones, so none is run twice: with 100000
    // lines these are 100000 to 100999. Below 100 lines the division gives 0 and nothing is run
    // beforehand.
    for (int i = lines; i < lines + lines / 100; ++i)
        run(line(i));
    // Garbage left by the settling lines must go before the baseline is read, or its later release
    // would hide growth.
    collectLuaGarbage();
    const double heap = double(heapInUse()), rss = double(processMemory());
    double text = 0;
    for (int i = 0; i < lines; ++i)
    {
        const std::string l = line(i);
        text += double(l.size());
        run(l);
    }
    // Resident growth is read before the closing collection, so it includes garbage still waiting;
    // heap growth is read after it and shows what is really kept.
    const double growth = double(processMemory()) - rss;
    collectLuaGarbage();
    // Text is reported as zero for the other runners because their lines never go through Enter
    // and so leave no history to subtract.
    std::map<std::string, double> result{{kGrowth, growth},
                                         {kHeapGrowth, double(heapInUse()) - heap},
                                         {kText, runner == "console" ? text : 0.0}};
    return result;
}

void reportTo(int fd, const std::map<std::string, double>& values)
{
    std::ostringstream text;
    // Seventeen significant digits let a double survive the trip through text unchanged.
    text.precision(17);
    for (const auto& [name, value] : values)
        text << name << " " << value << "\n";
    const std::string all = text.str();
    // A partial write counts as a failure too, since a cut-off report could still parse with
    // values missing.
    if (write(fd, all.data(), all.size()) != ssize_t(all.size()))
        throw std::runtime_error("cannot report to the benchmark");
}

std::map<std::string, double> parseReport(const std::string& report)
{
    std::map<std::string, double> values;
    std::istringstream in(report);
    std::string name;
    double value = 0;
    while (in >> name >> value)
        values[name] = value;
    // Growth stands for the whole report: an empty or unreadable one ends here with a clear
    // message.
    if (values.count(kGrowth) == 0)
        throw std::runtime_error("the child reported nothing");
    return values;
}

void linesInChild(benchmark::State& state, const std::string& runner)
{
    const std::string lines = std::to_string(benchOptions().memoryLines);
    for (auto _ : state)
    {
        try
        {
            const auto values =
                parseReport(runChild(thisExecutable(), {"--memory-child", runner, lines},
                                     benchOptions().outputFolder / ("memory-" + runner + ".out"))
                                .report);
            for (const auto& [name, value] : values)
                state.counters[name] = value;
            // Growth of 5,000,000 bytes with 1,500,000 of text leaves 3,500,000 beyond it. For
            // runners that report no text this equals the growth.
            state.counters[kBeyondText] = values.at(kGrowth) - values.at(kText);
        }
        catch (const std::exception& e)
        {
            state.SkipWithError(e.what());
            break;
        }
    }
}

// Heap the objects keep, after a full collection so that the script's
// transient strings are not counted; a first round settles the engine's
// containers so both paths measure the same steady state.
void measureObjects(benchmark::State& state, const std::function<void()>& create)
{
    sharedObjects();
    clearAllObjects();
    create();
    clearAllObjects();
    for (auto _ : state)
    {
        collectLuaGarbage();
        const std::size_t heap = heapInUse();
        create();
        collectLuaGarbage();
        // Both readings become doubles before the subtraction, so a heap that shrank gives a
        // negative number and not a huge unsigned one.
        const double kept = double(heapInUse()) - double(heap);
        // Counted before the scene is cleared, and checked after, so that a failed run leaves no
        // objects behind for the next benchmark.
        const int made = Engine::entityCount();
        clearAllObjects();
        if (made != kObjects)
        {
            state.SkipWithError("not every object was made");
            break;
        }
        state.counters[kPerObject] = kept / kObjects;
    }
    state.counters[counter::kOps] = kObjects;
}

void objectsFromLua(benchmark::State& state)
{
    const std::string chunk =
        "for i = 1, " + std::to_string(kObjects) + " do createObject('cube.mesh', 'o' .. i) end";
    // The chunk can be captured by reference because measureObjects has finished calling the
    // function when it returns.
    measureObjects(state, [&chunk] { Engine::scripts()->execute(chunk); });
}

void objectsFromEngine(benchmark::State& state)
{
    measureObjects(state, [] { createEngineObjects(kObjects); });
}

void addRows(Summary& summary)
{
    const std::string n = std::to_string(benchOptions().memoryLines);
    const Metric growth{kGrowth, Unit::Bytes};
    const std::string console = linesName("console");
    summary.addSingle("resident growth, " + n + " lines typed into the console", console, growth);
    summary.addSingle("  the lines' own text", console, Metric{kText, Unit::Bytes});
    summary.addSingle("  growth beyond the text", console, Metric{kBeyondText, Unit::Bytes});
    summary.addSingle("  heap growth after a full collection", console,
                      Metric{kHeapGrowth, Unit::Bytes});
    summary.addSingle("resident growth, " + n + " lines typed, erased and run (no history)",
                      linesName("typing"), growth);
    summary.addSingle("resident growth, " + n + " lines through execute", linesName("execute"),
                      growth);
    summary.addSingle("resident growth, " + n + " lines through the raw API", linesName("lua-api"),
                      growth);
    summary.addPair("heap kept per object at " + std::to_string(kObjects) + " objects", kLuaObjects,
                    kEngineObjects, Metric{kPerObject, Unit::Bytes});
}

std::optional<Judgement> withinOneMiB(const Summary& s, const std::string& name,
                                      const char* counterName)
{
    const auto v = s.series(name, Metric{counterName, Unit::Bytes});
    // Any other line count gives no verdict, a larger one included. The goal titles spell out
    // 100000, so they must change together with kGoalLines.
    if (!v || benchOptions().memoryLines != kGoalLines)
        return std::nullopt; // the goal is about this many lines, not fewer
    return atMost(*v, kMiB, formatBytes);
}

void addGoals(Summary& summary)
{
    // The console is judged beyond its text because its history is meant to grow with the lines;
    // execute records none, so its whole growth is judged.
    summary.addGoal("resident size flat within 1 MiB over 100000 console lines, beyond their text",
                    [](const Summary& s)
                    { return withinOneMiB(s, linesName("console"), kBeyondText); });
    summary.addGoal("resident size flat within 1 MiB over 100000 lines run by execute",
                    [](const Summary& s)
                    { return withinOneMiB(s, linesName("execute"), kGrowth); });
    summary.addGoal(
        "heap per object, program / engine <= 1.05",
        [](const Summary& s) -> std::optional<Judgement>
        {
            const auto r = s.ratios(kLuaObjects, kEngineObjects, Metric{kPerObject, Unit::Bytes});
            if (!r)
                return std::nullopt;
            return atMost(*r, 1.05, formatRatio);
        });
}
} // namespace

void registerMemoryBenchmarks(Summary& summary)
{
    // One iteration per repetition gives each repetition its own child and its own counters, which
    // further iterations would overwrite. The lambda owns a copy of the runner's name, as it is
    // called after this function has returned.
    for (const char* runner : kLineRunners)
        addBenchmark(linesName(runner), [runner = std::string(runner)](benchmark::State& s)
                     { linesInChild(s, runner); })
            ->Iterations(1)
            ->Repetitions(benchOptions().memoryRuns)
            ->Unit(benchmark::kMillisecond);
    for (const auto& [name, body] :
         {std::pair{kLuaObjects, objectsFromLua}, std::pair{kEngineObjects, objectsFromEngine}})
        addBenchmark(name, body)
            ->Iterations(1)
            ->Repetitions(benchOptions().memoryRuns)
            ->Unit(benchmark::kMillisecond);
    addRows(summary);
    addGoals(summary);
}

// The child's half of linesInChild. A failure leaves as an exception, before the zero that means
// the report was written in full.
int runMemoryChild(const std::string& runner, int lines, int reportFd)
{
    reportTo(reportFd, measureLines(runner, lines));
    return 0;
}
