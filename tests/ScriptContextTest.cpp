#include "CaseTable.h"
#include "LuaGlobal.h"
#include "platform/StopRequest.h"
#include "script/ScriptManager.h"
#include "script/ScriptOutput.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <pthread.h>
#include <string>
#include <thread>

// Two interpreters in one process, each a real Lua state: what one does
// (what it prints, its errors, the file it watches, a stop) stays its own.
namespace
{
class Recorder : public OutputListener
{
public:
    std::string output; // everything written, run together
    std::string failures;

    void written(const char* text, std::size_t size) override { output.append(text, size); }
    void failed(const char* context, const char* message) override
    {
        failures += std::string(context) + ": " + message + "\n";
    }
    void refused(const char* context, const char* message, std::size_t) override
    {
        failed(context, message);
    }
    void fileRuns(const char*) override {}
    void showRequested(bool) override {}
    void clearRequested() override {}
};

// The first value lastError() gives, and the second, joined by " | ".
std::string lastErrorOf(ScriptManager& scripts)
{
    scripts.execute("local message, context = lastError()"
                    " got = tostring(message) .. ' | ' .. tostring(context)");
    return globalText(scripts.state(), "got");
}

class TwoInterpreters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        one.setOutputListener(&heardByOne);
        two.setOutputListener(&heardByTwo);
    }
    void TearDown() override
    {
        one.setOutputListener(nullptr);
        two.setOutputListener(nullptr);
    }

    Recorder heardByOne; // outlive the interpreters, whose finalizers may print
    Recorder heardByTwo;
    ScriptManager one{std::size_t(64) << 20};
    ScriptManager two{std::size_t(64) << 20};
};
} // namespace

TEST_F(TwoInterpreters, EachPrintsIntoItsOwnListener)
{
    one.execute("print('from one') io.write('written by one')");
    two.execute("print('from two') io.stdout:write('written by two')");
    one.execute("error('one broke')");
    two.execute("showOutput(1)"); // a refused call

    EXPECT_EQ(heardByOne.output, "from one\nwritten by one");
    EXPECT_EQ(heardByTwo.output, "from two\nwritten by two");
    EXPECT_NE(heardByOne.failures.find("one broke"), std::string::npos) << heardByOne.failures;
    EXPECT_EQ(heardByOne.failures.find("showOutput"), std::string::npos) << heardByOne.failures;
    EXPECT_NE(heardByTwo.failures.find("showOutput"), std::string::npos) << heardByTwo.failures;
    EXPECT_EQ(heardByTwo.failures.find("one broke"), std::string::npos) << heardByTwo.failures;
}

TEST_F(TwoInterpreters, EachKeepsItsOwnLastError)
{
    one.execute("error('only one failed')");
    EXPECT_EQ(lastErrorOf(two), "nil | nil");
    two.execute("showOutput(1)");
    EXPECT_NE(lastErrorOf(one).find("only one failed"), std::string::npos) << lastErrorOf(one);
    const std::string ofTwo = lastErrorOf(two);
    EXPECT_NE(ofTwo.find("showOutput: argument 1: boolean expected"), std::string::npos) << ofTwo;
    EXPECT_NE(ofTwo.find("| line"), std::string::npos) << ofTwo;
}

TEST_F(TwoInterpreters, EachWatchesItsOwnFile)
{
    const std::string first = ::testing::TempDir() + "watched-by-one.lua";
    const std::string second = ::testing::TempDir() + "watched-by-two.lua";
    std::ofstream(first) << "ranHere = 'first file'\n";
    std::ofstream(second) << "ranHere = 'second file'\n";

    one.execute("watch([[" + first + "]])");
    two.execute("watch([[" + second + "]])");
    EXPECT_EQ(globalText(one.state(), "ranHere"), "first file");
    EXPECT_EQ(globalText(two.state(), "ranHere"), "second file");

    two.execute("watch(nil)");
    one.execute("path = watch()");
    two.execute("path = watch()");
    EXPECT_EQ(globalText(one.state(), "path"), first);
    EXPECT_EQ(globalText(two.state(), "path"), "nil");
    EXPECT_TRUE(one.watch().active);
    EXPECT_FALSE(two.watch().active);
}

// ---- Stopping ----------------------------------------------------------------
// A line of the outer interpreter calls into the inner one, which runs a
// line of its own: both run lines at once. The first stop ends the inner
// line only, and the outer one goes on; a second stop ends the outer one.

namespace
{
enum class Stop
{
    Escape,      // held on the test's X display
    CtrlC,       // the signal, as the terminal sends it
    CtrlCTapped, // pressed and let go at once
};

struct StopCase
{
    const char* name;
    Stop way;
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

const StopCase kStops[] = {
    {"Escape", Stop::Escape}, {"CtrlC", Stop::CtrlC}, {"CtrlCTapped", Stop::CtrlCTapped}};

std::atomic<bool> sInnerReturned{false};

void pause(std::chrono::milliseconds time)
{
    std::this_thread::sleep_for(time);
}

// inner(): the inner interpreter (upvalue 1) runs a line that never ends
// unless stopped.
int runInner(lua_State* L)
{
    auto* inner = static_cast<ScriptManager*>(lua_touserdata(L, lua_upvalueindex(1)));
    inner->execute("effect = 'kept' while true do end");
    sInnerReturned = true;
    return 0;
}

class StopOneOfTwo : public CaseTable<::testing::Test, StopCase>
{
protected:
    void SetUp() override
    {
        watchForStop(nullptr); // the keys count wherever the focus is
        sInnerReturned = false;
        lua_State* L = outer.state();
        lua_pushlightuserdata(L, &inner);
        lua_pushcclosure(L, runInner, 1);
        lua_setglobal(L, "inner");
    }
    void TearDown() override
    {
        std::system("xdotool keyup Escape");
        std::system("xdotool keyup c Control_L");
    }

    // Asks for a stop the case's way; for Escape, held until released.
    void stop(pthread_t runner) const
    {
        switch (GetParam().way)
        {
        case Stop::Escape:
            std::system("xdotool keydown Escape");
            break;
        case Stop::CtrlC:
            pthread_kill(runner, SIGINT);
            break;
        case Stop::CtrlCTapped:
            std::system("xdotool key ctrl+c");
            break;
        }
    }

    ScriptManager outer{std::size_t(64) << 20};
    ScriptManager inner{std::size_t(64) << 20};
};
} // namespace

TEST_P(StopOneOfTwo, AStopEndsTheInnerLineOnlyAndTheNextEndsTheOuter)
{
    const pthread_t runner = pthread_self();
    std::atomic<bool> done{false};
    std::thread stopper(
        [&]
        {
            pause(std::chrono::milliseconds(300));
            stop(runner);
            for (int i = 0; i < 100 && !sInnerReturned; ++i) // ten seconds at most
                pause(std::chrono::milliseconds(100));
            if (GetParam().way == Stop::Escape)
                std::system("xdotool keyup Escape");
            pause(std::chrono::milliseconds(300)); // the watcher's look at the outer line
            if (!done)
                stop(runner);
        });
    // The outer line ends by itself after a few seconds, should no stop
    // reach it.
    const auto start = std::chrono::steady_clock::now();
    outer.execute("effect = 'kept' inner() afterInner = true"
                  " local t = os.clock() + 4 while os.clock() < t do end finished = true");
    done = true;
    stopper.join();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);

    EXPECT_TRUE(sInnerReturned) << "the inner line was not stopped";
    const std::string ofInner = lastErrorOf(inner);
    EXPECT_NE(ofInner.find("interrupted!"), std::string::npos) << ofInner;
    EXPECT_EQ(globalText(inner.state(), "effect"), "kept");
    EXPECT_EQ(globalText(outer.state(), "afterInner"), "true")
        << "the inner line's stop ended the outer line too";
    EXPECT_EQ(globalText(outer.state(), "finished"), "nil") << "no stop reached the outer line";
    EXPECT_LT(took.count(), 4000) << "milliseconds the outer line ran";
    const std::string ofOuter = lastErrorOf(outer);
    EXPECT_NE(ofOuter.find("interrupted!"), std::string::npos) << ofOuter;
    EXPECT_NE(ofOuter.find("| line"), std::string::npos) << ofOuter;

    // Neither stop outlives its line.
    outer.execute("effect = 'outer runs on' for i = 1, 3e6 do end");
    inner.execute("effect = 'inner runs on' for i = 1, 3e6 do end");
    EXPECT_EQ(globalText(outer.state(), "effect"), "outer runs on");
    EXPECT_EQ(globalText(inner.state(), "effect"), "inner runs on");
}

INSTANTIATE_TEST_SUITE_P(Ways, StopOneOfTwo, ::testing::ValuesIn(kStops), caseName);
