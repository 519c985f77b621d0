#include "CaseTable.h"
#include "EventSource.h"
#include "LuaGlobal.h"
#include "platform/StopRequest.h"
#include "script/ScriptManager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <pthread.h>
#include <thread>

// How a line that never ends is stopped, and what is left afterwards; and
// how the state's memory ceiling holds. Each test has an interpreter of its
// own, a real Lua state.
namespace
{
enum class Stop
{
    Escape,      // held on the test's X display, as a user holds it
    CtrlC,       // the signal, as the terminal sends it
    CtrlCHeld,   // Ctrl+C held on the X display
    CtrlCTapped, // Ctrl+C pressed and let go at once (xdotool key): gone before any look
};

void pressEscape(bool down)
{
    std::system(down ? "xdotool keydown Escape" : "xdotool keyup Escape");
}

void pressCtrlC(bool down)
{
    std::system(down ? "xdotool keydown Control_L c" : "xdotool keyup c Control_L");
}

std::string nameOf(Stop way)
{
    switch (way)
    {
    case Stop::Escape:
        return "Escape";
    case Stop::CtrlC:
        return "CtrlC";
    case Stop::CtrlCHeld:
        return "CtrlCHeld";
    case Stop::CtrlCTapped:
        return "CtrlCTapped";
    }
    return "";
}

// Runs `run` and, after a moment, stops it the given way. If it has not
// returned ten seconds later, the other way is tried, so that a failing
// test ends; returns whether that was needed.
bool neededRescue(Stop way, const std::function<void()>& run)
{
    const pthread_t runner = pthread_self();
    std::atomic<bool> done{false};
    std::atomic<bool> rescued{false};
    auto stop = [runner](Stop how)
    {
        if (how == Stop::Escape)
            pressEscape(true);
        else if (how == Stop::CtrlCHeld)
            pressCtrlC(true);
        else if (how == Stop::CtrlCTapped)
            std::system("xdotool key ctrl+c");
        else
            pthread_kill(runner, SIGINT);
    };
    std::thread stopper(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop(way);
            for (int i = 0; i < 100 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done)
            {
                rescued = true;
                stop(way == Stop::CtrlC ? Stop::Escape : Stop::CtrlC);
            }
        });
    run();
    done = true;
    stopper.join();
    pressEscape(false);
    pressCtrlC(false);
    return rescued;
}

struct RunawayCase
{
    const char* name;
    const char* before; // an earlier line
    const char* line;   // never ends unless stopped; sets effect first
};

const RunawayCase kRunaways[] = {
    {"loop", "", "effect = 'kept' while true do end"},
    {"pcall_inside", "",
     "effect = 'kept' while true do pcall(function() while true do end end) end"},
    {"handler_inside", "",
     "effect = 'kept' while true do xpcall(function() while true do end end, print) end"},
    {"coroutine_from_an_earlier_line", "co = coroutine.wrap(function() while true do end end)",
     "effect = 'kept' co()"},
    {"string_functions", "", "effect = 'kept' while true do ('x'):rep(100):gsub('x', 'y') end"},
    // A hook is its line's own: the next line starts with the guard again.
    {"after_a_line_that_set_a_hook", "debug.sethook(function() end, 'l')",
     "effect = 'kept' while true do end"},
};

void PrintTo(Stop way, std::ostream* os)
{
    *os << nameOf(way);
}

class StopARunawayLine : public ::testing::TestWithParam<std::tuple<RunawayCase, Stop>>
{
protected:
    // Escape counts wherever the keyboard focus is: no window is watched.
    void SetUp() override { watchForStop(nullptr); }

    ScriptManager scripts{ScriptManager::defaultMemoryLimit()};
};
} // namespace

TEST_P(StopARunawayLine, StopsItKeepingTheStateAndItsGlobals)
{
    const auto& [runaway, way] = GetParam();
    lua_State* L = scripts.state();
    scripts.execute("earlier = 'still here'");
    scripts.execute(runaway.before);
    const int top = lua_gettop(L);
    EXPECT_FALSE(neededRescue(way, [&] { scripts.execute(runaway.line); }))
        << "the line was not stopped";
    EXPECT_EQ(globalText(L, "effect"), "kept");
    EXPECT_EQ(globalText(L, "earlier"), "still here");
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(lua_gethook(L), nullptr) << "the guard outlived its line";

    scripts.execute("effect = 'next line runs' for i = 1, 3e6 do end");
    EXPECT_EQ(globalText(L, "effect"), "next line runs") << "the stop outlived its line";
}

INSTANTIATE_TEST_SUITE_P(Runaways, StopARunawayLine,
                         ::testing::Combine(::testing::ValuesIn(kRunaways),
                                            ::testing::Values(Stop::Escape, Stop::CtrlC,
                                                              Stop::CtrlCHeld, Stop::CtrlCTapped)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    nameOf(std::get<1>(info.param));
                         });

// The per-frame function runs through the same guard; once stopped it is
// removed, and a new one runs at the next frame.
class StopARunawayFrame : public ::testing::TestWithParam<Stop>
{
};

TEST_P(StopARunawayFrame, StopsARunawayOnFrameAndRemovesIt)
{
    watchForStop(nullptr);
    ScriptManager scripts(ScriptManager::defaultMemoryLimit());
    lua_State* L = scripts.state();
    const int top = lua_gettop(L);
    scripts.execute("function onFrame() effect = 'kept' while true do end end");
    bool called = false;
    EXPECT_FALSE(neededRescue(GetParam(), [&] { called = scripts.frame(0.1f); }));
    EXPECT_TRUE(called) << "a stopped onFrame was called all the same";
    EXPECT_EQ(globalText(L, "effect"), "kept");
    EXPECT_EQ(globalText(L, "onFrame"), "nil");
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_FALSE(scripts.frame(0.1f)) << "no onFrame is left to call";

    scripts.execute("function onFrame() effect = 'next frame runs' end");
    scripts.frame(0.1f);
    EXPECT_EQ(globalText(L, "effect"), "next frame runs") << "the stop outlived its frame";
}

// An event's handler too, and the frame's later events still reach theirs.
TEST_P(StopARunawayFrame, StopsARunawayHandlerAndRemovesIt)
{
    watchForStop(nullptr);
    ScriptManager scripts(ScriptManager::defaultMemoryLimit());
    EventSource events;
    scripts.setProgramState(&events);
    lua_State* L = scripts.state();
    const int top = lua_gettop(L);
    scripts.execute("function onMousePressed() effect = 'kept' while true do end end"
                    " function onWheel(n) after = n end");
    events.add("mp:1,10,10 w:2");
    EXPECT_FALSE(neededRescue(GetParam(), [&] { scripts.frame(0.1f); }));
    EXPECT_EQ(globalText(L, "effect"), "kept");
    EXPECT_EQ(globalText(L, "onMousePressed"), "nil");
    EXPECT_EQ(globalText(L, "after"), "2") << "the stop outlived the handler it ended";
    scripts.execute("got = select(2, lastError())");
    EXPECT_EQ(globalText(L, "got"), "onMousePressed");
    EXPECT_EQ(lua_gettop(L), top);
    scripts.setProgramState(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ways, StopARunawayFrame,
                         ::testing::Values(Stop::Escape, Stop::CtrlC, Stop::CtrlCHeld,
                                           Stop::CtrlCTapped),
                         [](const auto& info) { return nameOf(info.param); });

// ---- Memory ------------------------------------------------------------------

namespace
{
constexpr std::size_t kCeiling = 16u << 20;

enum class RunsIn
{
    Line,    // a console line
    OnFrame, // the per-frame hook, which is then removed
    Handler, // an event's handler, removed as the hook is
};

void PrintTo(RunsIn where, std::ostream* os)
{
    *os << (where == RunsIn::Line ? "line" : where == RunsIn::OnFrame ? "onFrame" : "handler");
}

class MemoryCeiling : public ::testing::TestWithParam<std::tuple<std::string, RunsIn>>
{
protected:
    ScriptManager scripts{kCeiling};
};
} // namespace

// The allocation fails inside Lua, the line (or the frame's hook) ends like
// any failing one, and the collector frees what it held for the next line.
TEST_P(MemoryCeiling, ARunawayAllocationEndsItAndTheStateLivesOn)
{
    const auto& [runaway, where] = GetParam();
    lua_State* L = scripts.state();
    scripts.execute("earlier = 'still here'");
    const int top = lua_gettop(L);
    const std::string body = std::string("effect = 'kept' ") + runaway + " finished = true";
    EventSource events;
    scripts.setProgramState(&events);
    if (where == RunsIn::Line)
        scripts.execute(body);
    else
    {
        const char* hook = where == RunsIn::OnFrame ? "onFrame" : "onKeyReleased";
        scripts.execute(std::string("function ") + hook + "() " + body + " end");
        events.add("kr:a");
        scripts.frame(0.1f);
        EXPECT_EQ(globalText(L, hook), "nil") << "the failing hook stayed";
    }
    scripts.setProgramState(nullptr);
    EXPECT_EQ(globalText(L, "finished"), "nil") << "it ran to its end";
    EXPECT_LE(scripts.memoryInUse(), kCeiling);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(globalText(L, "effect"), "kept");
    EXPECT_EQ(globalText(L, "earlier"), "still here");

    // As a user would: let go of what the line built, in a line that must
    // compile even when the runaway filled the state to the brim.
    scripts.execute("t, s = nil, nil");
    scripts.execute("ok, message = pcall(string.rep, 'x', 2 * " + std::to_string(kCeiling) + ")");
    EXPECT_EQ(globalText(L, "message"), "not enough memory");
    scripts.execute("big = #('y'):rep(" + std::to_string(kCeiling / 4) + ")");
    EXPECT_EQ(globalText(L, "big"), std::to_string(kCeiling / 4)) << "memory was not given back";
}

INSTANTIATE_TEST_SUITE_P(
    Runaways, MemoryCeiling,
    ::testing::Combine(
        ::testing::Values("t = {} for i = 1, 2^40 do t[i] = i end",
                          "t = {} for i = 1, 2^40 do t[i] = ('x'):rep(1000) .. i end",
                          "s = 'x' while true do s = s .. s end",
                          "local s = 'x' while true do s = s .. s end",
                          "t = {} for i = 1, 2^40 do t[{}] = {i} end",
                          "t = {} while true do t = {t} end",
                          "s = string.rep('x', 2^30)"), // a count that fits the C int
        ::testing::Values(RunsIn::Line, RunsIn::OnFrame, RunsIn::Handler)),
    caseName);
