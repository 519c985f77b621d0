#include "BenchSupport.h"
#include "Benchmarks.h"
#include "Summary.h"

#include "console/OutputPanel.h"
#include "script/ScriptManager.h"
#include "script/ScriptOutput.h"
#include "support/TestEngine.h"

#include <Overlay/OgreOverlayElement.h>
#include <Overlay/OgreOverlayManager.h>

#include <OgreRoot.h>

#include <lua.hpp>

#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// The output panel's two prices: what it adds to a line that prints a lot,
// and what a full panel that changes every frame costs the frame.
namespace
{
constexpr double kFrameSeconds = 1.0 / 60.0;
const Metric kPerOp{};
const char* const kPrintsProgram = "output/10000-prints/program-with-panel";
const char* const kPrintsLua = "output/10000-prints/lua-own-print";
const char* const kPanelFrame = "output/full-panel-frame";
const char* const kPrints = "for i = 1, 10000 do print('row', i) end";
const char* const kRefusedFrame = "output/900-refused-names/panel-per-frame";
const char* const kRefusedWithPanel = "output/900-refused-names/onFrame-with-panel";
const char* const kRefusedAlone = "output/900-refused-names/onFrame-without-panel";
constexpr int kRefusedNames = 900;
// A typo in a loop's pattern: every name of it refused, every frame.
const char* const kRefusingOnFrame =
    "function onFrame() for i = 1, 900 do setPosition('c-' .. i, i, 0, 0) end end";

// One panel for the process (its overlay elements have fixed names), shown.
OutputPanel& sharedPanel()
{
    static std::unique_ptr<OutputPanel> panel;
    if (!panel)
    {
        panel = std::make_unique<OutputPanel>();
        panel->setVisible(true);
        Ogre::Root::getSingleton().renderOneFrame(); // the overlays learn the window's size
        atRelease([] { panel.reset(); });
    }
    return *panel;
}

// Standard output goes to /dev/null while it lives: the prints are real
// writes, but the benchmark's own report stays readable.
class QuietOutput
{
public:
    QuietOutput() : mSaved(dup(STDOUT_FILENO))
    {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietOutput()
    {
        std::fflush(stdout);
        dup2(mSaved, STDOUT_FILENO);
        close(mSaved);
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    int mSaved;
};

// The program's way: its print, the panel listening, and the frame after
// the line drawing the panel once.
void printsThroughProgram(benchmark::State& state)
{
    OutputPanel& panel = sharedPanel();
    ScriptManager* scripts = Engine::scripts();
    scripts->setOutputListener(&panel);
    {
        const QuietOutput quiet;
        for (auto _ : state)
        {
            scripts->execute(kPrints);
            panel.refresh();
        }
    }
    scripts->setOutputListener(nullptr);
    state.counters[counter::kOps] = 1;
}

// Lua's own print, in a state of its own, as the program printed before the panel.
void printsThroughLua(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    {
        const QuietOutput quiet;
        for (auto _ : state)
        {
            if (luaL_loadstring(L, kPrints) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK)
            {
                state.SkipWithError("the chunk failed");
                break;
            }
        }
    }
    lua_close(L);
    state.counters[counter::kOps] = 1;
}

// A full panel (its thousand rows kept, every line in view holding text)
// that gets a new row each frame, as an onFrame that prints does: the row,
// the lines drawn again, and the engine's new geometry for them.
void fullPanelFrame(benchmark::State& state)
{
    OutputPanel& panel = sharedPanel();
    const std::string row = std::string(70, 'x') + '\n';
    for (std::size_t i = 0; i < OutputRows::kMaxRows; ++i)
        panel.written(row.data(), row.size());
    Ogre::OverlayElement* back =
        Ogre::OverlayManager::getSingleton().getOverlayElement("OutputPanel");
    panel.refresh();
    if (panel.rows().viewLines() < 10)
        state.SkipWithError("the panel does not fill the benchmarks' window");
    int frame = 0;
    for (auto _ : state)
    {
        const std::string line = "frame " + std::to_string(++frame) + '\n';
        panel.written(line.data(), line.size());
        panel.refresh();
        back->_update();
    }
    state.counters[counter::kOps] = 1;
}
// The panel's own work in a frame whose onFrame was refused for 900
// different names: the refusals as the interpreter tells them (the messages
// made beforehand, as refuse made them), the lines drawn again and the
// engine's new geometry for them.
void refusedNamesFrame(benchmark::State& state)
{
    OutputPanel& panel = sharedPanel();
    const std::string place =
        "[string \"function onFrame() for i = 1, 900 do setPosition('c-' .. i...\"]:1: "
        "setPosition: ";
    std::vector<std::string> messages;
    for (int i = 1; i <= kRefusedNames; ++i)
        messages.push_back(place + "no node named \"c-" + std::to_string(i) + "\"");
    Ogre::OverlayElement* back =
        Ogre::OverlayManager::getSingleton().getOverlayElement("OutputPanel");
    panel.written("before\n", 7);
    for (auto _ : state)
    {
        for (const std::string& message : messages)
            panel.refused("onFrame", message.c_str(), place.size());
        panel.refresh();
        back->_update();
    }
    if (panel.rows().rows().back().count < std::size_t(kRefusedNames) * state.iterations())
        state.SkipWithError("the refusals did not collapse into one row");
    state.counters[counter::kOps] = 1;
}

// The whole frame's onFrame of the same typo through the program's bindings,
// with the panel listening and drawn, and with no listener: the panel's
// share beside the refusals' own price.
void refusedNamesOnFrame(benchmark::State& state, bool withPanel)
{
    sharedObjects();
    OutputPanel& panel = sharedPanel();
    ScriptManager* scripts = Engine::scripts();
    scripts->setOutputListener(withPanel ? &panel : nullptr);
    scripts->execute(kRefusingOnFrame);
    for (auto _ : state)
    {
        scripts->frame(float(kFrameSeconds));
        if (withPanel)
            panel.refresh();
    }
    scripts->execute("onFrame = nil");
    scripts->setOutputListener(nullptr);
    state.counters[counter::kOps] = 1;
}
// A price per frame against 1% of a 60 Hz frame.
std::optional<Judgement> atMostOnePercentOfAFrame(const Summary& s, const char* name)
{
    const auto cost = s.series(name, kPerOp);
    if (!cost)
        return std::nullopt;
    Series share;
    for (const double seconds : *cost)
        share.push_back(seconds / kFrameSeconds * 100.0);
    return atMost(share, 1.0, [](double percent) { return formatRatio(percent) + "%"; });
}
} // namespace

void registerOutputBenchmarks(Summary& summary)
{
    addBenchmark(kPrintsProgram, printsThroughProgram)->Unit(benchmark::kMillisecond);
    addBenchmark(kPrintsLua, printsThroughLua)->Unit(benchmark::kMillisecond);
    addBenchmark(kPanelFrame, fullPanelFrame)->Unit(benchmark::kMicrosecond);
    addBenchmark(kRefusedFrame, refusedNamesFrame)->Unit(benchmark::kMicrosecond);
    addBenchmark(kRefusedWithPanel, [](benchmark::State& s) { refusedNamesOnFrame(s, true); })
        ->Unit(benchmark::kMicrosecond);
    addBenchmark(kRefusedAlone, [](benchmark::State& s) { refusedNamesOnFrame(s, false); })
        ->Unit(benchmark::kMicrosecond);
    summary.addPair("10,000 prints in one line, the program with its panel / Lua's own print",
                    kPrintsProgram, kPrintsLua, kPerOp);
    summary.addSingle("a full output panel with a new row, per frame", kPanelFrame, kPerOp);
    summary.addSingle("the panel's own work in a frame refused for 900 names", kRefusedFrame,
                      kPerOp);
    summary.addPair("an onFrame refused for 900 names, with the panel / without it",
                    kRefusedWithPanel, kRefusedAlone, kPerOp);
    summary.addGoal("10,000 prints with the panel / Lua's own print <= 2",
                    [](const Summary& s) -> std::optional<Judgement>
                    {
                        const auto r = s.ratios(kPrintsProgram, kPrintsLua, kPerOp);
                        if (!r)
                            return std::nullopt;
                        return atMost(*r, 2.0, formatRatio);
                    });
    summary.addGoal("a full output panel changing every frame <= 1% of a 16.7 ms frame",
                    [](const Summary& s) { return atMostOnePercentOfAFrame(s, kPanelFrame); });
    summary.addGoal(
        "the panel's own work in a frame refused for 900 names <= 1% of a 16.7 ms frame",
        [](const Summary& s) { return atMostOnePercentOfAFrame(s, kRefusedFrame); });
}
