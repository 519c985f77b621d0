#include "BenchSupport.h"
#include "Benchmarks.h"
#include "Summary.h"
#include "support/TestEngine.h"

#include "console/DebugConsole.h"
#include "script/ScriptManager.h"

#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgreTextAreaOverlayElement.h>
#include <lua.hpp>

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

const int kLengths[] = {10, 100, 1000};
const char* const kPrompt = "Lua >"; // what the console shows before the line
const char* const kEnteredLine = "x = 1";
const Metric kPerOp{};

const OIS::KeyEvent kKeyA(nullptr, OIS::KC_A, 'a');
const OIS::KeyEvent kBackspace(nullptr, OIS::KC_BACK, 8);
const OIS::KeyEvent kEnter(nullptr, OIS::KC_RETURN, 13);

std::string appendName(const char* path, int length)
{
    return std::string("handleKey/") + path + "/append/" + std::to_string(length);
}

std::string enterName(const char* path)
{
    return std::string("handleKey/") + path + "/enter";
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The console shown with a line of this many characters.
DebugConsole& consoleWithLine(int length)
{
    DebugConsole& console = sharedConsole();
    console.setVisible(false);
    console.setVisible(true); // showing clears the line
    typeInto(console, std::string(std::size_t(length), 'a'));
    return console;
}

// The baseline's caption: a text area in the console's font, doing what a
// caption must do when the line changes, with nothing of the program's.
Ogre::TextAreaOverlayElement& bareCaption()
{
    static Ogre::TextAreaOverlayElement* caption = nullptr;
    if (!caption)
    {
        auto& overlays = Ogre::OverlayManager::getSingleton();
        caption = static_cast<Ogre::TextAreaOverlayElement*>(
            overlays.createOverlayElement("TextArea", "BenchBareCaption"));
        caption->setFontName("BlueHighwayBig");
        atRelease([] { Ogre::OverlayManager::getSingleton().destroyOverlayElement(caption); });
    }
    return *caption;
}

void showLine(Ogre::TextAreaOverlayElement& caption, const std::string& line)
{
    caption.setCaption(Ogre::UTFString(kPrompt + line));
}

// What the console shows of a line of this length: the prompt and the
// line, or, once the line is too long for the window, the prompt, the cut
// mark and the end that fits.
std::string shownText(int length)
{
    consoleWithLine(length);
    return Ogre::OverlayManager::getSingleton()
        .getOverlayElement("DebugOutput")
        ->getCaption()
        .asUTF8();
}

// Each key is timed alone; the Backspace that restores the length is not.
void appendToConsole(benchmark::State& state, int length)
{
    DebugConsole& console = consoleWithLine(length);
    for (auto _ : state)
    {
        const auto start = Clock::now();
        console.handleKey(kKeyA);
        state.SetIterationTime(secondsSince(start));
        console.handleKey(kBackspace);
    }
    if (console.line().size() != std::size_t(length))
        state.SkipWithError("the line does not have the length measured");
    state.counters[counter::kOps] = 1;
}

// The same caption as the console shows, one character longer.
void appendToBareCaption(benchmark::State& state, int length)
{
    Ogre::TextAreaOverlayElement& caption = bareCaption();
    std::string shown = shownText(length);
    for (auto _ : state)
    {
        const auto start = Clock::now();
        shown += 'a';
        caption.setCaption(Ogre::UTFString(shown));
        state.SetIterationTime(secondsSince(start));
        shown.pop_back();
    }
    state.counters[counter::kOps] = 1;
}

void enterInConsole(benchmark::State& state)
{
    DebugConsole& console = consoleWithLine(0);
    runSetupLua("x = 0");
    const std::size_t before = console.history().size();
    for (auto _ : state)
    {
        typeInto(console, kEnteredLine);
        const auto start = Clock::now();
        console.handleKey(kEnter);
        console.runTypedLines();
        state.SetIterationTime(secondsSince(start));
    }
    if (!luaGlobalIs("x", 1) || !console.line().empty() || console.history().size() == before)
        state.SkipWithError("Enter did not run and record the line");
    state.counters[counter::kOps] = 1;
}

// Running the line through the raw API and resetting the caption.
void enterInBareCaption(benchmark::State& state)
{
    Ogre::TextAreaOverlayElement& caption = bareCaption();
    lua_State* L = Engine::scripts()->state();
    std::string line;
    for (auto _ : state)
    {
        line = kEnteredLine;
        const auto start = Clock::now();
        runRaw(L, line.c_str());
        line.clear();
        showLine(caption, line);
        state.SetIterationTime(secondsSince(start));
    }
    state.counters[counter::kOps] = 1;
}
} // namespace

void registerConsoleBenchmarks(Summary& summary)
{
    for (int length : kLengths)
    {
        addBenchmark(appendName("program", length),
                     [length](benchmark::State& s) { appendToConsole(s, length); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        addBenchmark(appendName("engine", length),
                     [length](benchmark::State& s) { appendToBareCaption(s, length); })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        summary.addPair("handleKey, one character onto " + std::to_string(length),
                        appendName("program", length), appendName("engine", length), kPerOp);
    }
    addBenchmark(enterName("program"), enterInConsole)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    addBenchmark(enterName("engine"), enterInBareCaption)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    summary.addPair(std::string("handleKey, Enter on `") + kEnteredLine + "`", enterName("program"),
                    enterName("engine"), kPerOp);

    summary.addGoal("handleKey, one character at length 100 < 5 us",
                    [](const Summary& s) -> std::optional<Judgement>
                    {
                        const auto v = s.series(appendName("program", 100), kPerOp);
                        if (!v)
                            return std::nullopt;
                        return atMost(*v, 5e-6, formatSeconds);
                    });
}
