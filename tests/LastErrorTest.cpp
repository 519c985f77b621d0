#include "CaseTable.h"
#include "LuaGlobal.h"
#include "script/ScriptManager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <csignal>
#include <fstream>
#include <pthread.h>
#include <thread>
#include <vector>

// lastError(): what the last failing console line, or the onFrame that an
// error removed, went wrong with. Each case has an interpreter of its own,
// a real Lua state.
namespace
{
// Steps are compared with this by content, so no ordinary line may consist of this text.
const char* const kFrame = "<frame>"; // a step that runs one frame instead of a line

struct ErrorCase
{
    const char* name;
    std::vector<std::string> steps;    // lines, or kFrame; FILE names broken.lua
    std::vector<std::string> expected; // each somewhere in the message
    // With null the test returns early, so expected, traceback and absent are not looked at in
    // such a row.
    const char* source;                // "line" or "onFrame"; null: no error at all
    bool traceback;                    // whether the message ends with a traceback
    const char* absent = "";           // text the message must not hold
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

// A file with a function that raises on its second line, called on its fourth.
std::string brokenFile()
{
    const std::string path = ::testing::TempDir() + "broken.lua";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before any script opens it.
    std::ofstream(path) << "local function explode()\n"
                           "  error('boom in a file')\n"
                           "end\n"
                           "explode()\n";
    return path;
}

std::string replaced(std::string text, const std::string& what, const std::string& with)
{
    // The search goes on behind the inserted text, so a replacement that itself contains the
    // searched word is not expanded again. The searched word must not be empty, or the loop would
    // not end.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

class LastErrorCases : public CaseTable<::testing::Test, ErrorCase>
{
protected:
    ScriptManager scripts{ScriptManager::defaultMemoryLimit()};
};
} // namespace

TEST_P(LastErrorCases, ReportsTheLastFailingLineOrOnFrame)
{
    const ErrorCase& c = GetParam();
    const std::string file = brokenFile();
    lua_State* L = scripts.state();
    const int top = lua_gettop(L);
    for (const std::string& step : c.steps)
    {
        if (step == kFrame)
            scripts.frame(0.016f);
        else
            scripts.execute(replaced(step, "FILE", file));
    }
    // Failing steps too must leave the Lua stack at the height it had before them.
    EXPECT_EQ(lua_gettop(L), top);

    // select('#') counts the returned values, which tells no value at all from a nil; message
    // alone would read "nil" in both cases.
    scripts.execute("count = select('#', lastError()) message, source = lastError()");
    if (!c.source)
    {
        EXPECT_EQ(globalText(L, "count"), "0") << "no error, yet lastError returned values";
        return;
    }
    ASSERT_EQ(globalText(L, "count"), "2");
    const std::string message = globalText(L, "message");
    // The expected parts get the same path put in as the steps did, so "FILE:2:" matches wherever
    // the temporary directory is.
    for (const std::string& part : c.expected)
        EXPECT_NE(message.find(replaced(part, "FILE", file)), std::string::npos)
            << "\"" << part << "\" is not in the message:\n"
            << message;
    EXPECT_EQ(message.find("\nstack traceback:\n") != std::string::npos, c.traceback) << message;
    // An empty string is found at position 0 of any message, so without this test each row that
    // leaves absent at its default would fail.
    if (*c.absent)
    {
        EXPECT_EQ(message.find(c.absent), std::string::npos) << message;
    }
    EXPECT_EQ(globalText(L, "source"), c.source);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, LastErrorCases,
    ::testing::Values(
        ErrorCase{
            "none_before_the_first_error", {"x = 1", "pcall(error, 'caught')"}, {}, nullptr, false},
        ErrorCase{"syntax_error",
                  {"setPosition(\"sun\", 0, 10 0)"},
                  {"[string \"setPosition(\"sun\", 0, 10 0)\"]:1: ')' expected near '0'"},
                  "line",
                  false}, // nothing ran, so there is nothing to trace
        ErrorCase{"run_time_error",
                  {"local t = nil print(t.x)"},
                  {"[string \"local t = nil print(t.x)\"]:1: attempt to index local 't' (a nil "
                   "value)",
                   "in main chunk"},
                  "line",
                  true},
        ErrorCase{"error_in_a_file",
                  {"dofile('FILE')"},
                  {"FILE:2: boom in a file", "FILE:2: in function 'explode'",
                   "FILE:4: in main chunk", "in function 'dofile'"},
                  "line",
                  true},
        ErrorCase{"onFrame_that_raised",
                  {"function onFrame() error('broken frame') end", kFrame},
                  {"broken frame"},
                  "onFrame",
                  true},
        ErrorCase{"kept_after_later_good_lines_and_frames",
                  {"error('the first')", "x = 2", "function onFrame() end", kFrame, kFrame},
                  {"the first"},
                  "line",
                  true},
        ErrorCase{"the_latest_replaces_it",
                  {"function onFrame() error('from the frame') end", kFrame, "error('the line')"},
                  {"the line"},
                  "line",
                  true,
                  "from the frame"},
        ErrorCase{"a_line_after_a_frame_error",
                  {"error('the line')", "function onFrame() error('from the frame') end", kFrame},
                  {"from the frame"},
                  "onFrame",
                  true,
                  "the line"},
        ErrorCase{"an_error_a_line_caught_itself_is_not_its_error",
                  {"error('the first')", "pcall(error, 'caught')"},
                  {"the first"},
                  "line",
                  true,
                  "caught"},
        ErrorCase{"error_object_a_table",
                  {"error({})"},
                  {"(error object is a table value)"},
                  "line",
                  true},
        ErrorCase{"error_object_nil", {"error()"}, {"(error object is a nil value)"}, "line", true},
        ErrorCase{"error_object_with_tostring",
                  {"error(setmetatable({}, {__tostring = function() return 'told by tostring' "
                   "end}))"},
                  {"told by tostring"},
                  "line",
                  true},
        // Garbage whose finalizer raises, left by a line (with the
        // collector stopped while it is made) and collected during a later
        // frame's onFrame, which allocates with the collector stepping at
        // every allocation: the finalizer's error, onFrame's context, and
        // onFrame stays (the frames after it still count).
        ErrorCase{"finalizer_that_raises_during_a_frame",
                  {"frames = 0 function onFrame() frames = frames + 1 local t = {} for i = 1, "
                   "100 do t[i] = {} end end",
                   "collectgarbage('stop') setmetatable({}, {__gc = function() error('boom' .. "
                   "'gc') end}) collectgarbage('restart') collectgarbage('setpause', 0)",
                   kFrame, kFrame, kFrame, kFrame, kFrame,
                   "collectgarbage('setpause', 200) assert(frames == 5, 'onFrame was removed')"},
                  {"error in __gc metamethod", "boomgc"},
                  "onFrame",
                  false},
        // The lookup of onFrame itself raises: the frame's own error.
        ErrorCase{"onFrame_lookup_that_raises",
                  {"setmetatable(_G, {__index = function(t, k) if k == 'onFrame' then "
                   "error('lookup ' .. 'broke') end end})",
                   kFrame},
                  {"lookup broke"},
                  "onFrame",
                  true},
        ErrorCase{"a_tostring_that_raises_too",
                  {"error(setmetatable({}, {__tostring = function() error('again') end}))"},
                  {"again"},
                  "line",
                  true}),
    caseName);

namespace
{
// Runs the line, and stops it with Ctrl-C (SIGINT to this thread) 0.3 s in.
void executeStoppedByCtrlC(ScriptManager& scripts, const std::string& line)
{
    const pthread_t runner = pthread_self();
    std::thread stopper(
        [runner]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            pthread_kill(runner, SIGINT);
        });
    scripts.execute(line);
    stopper.join();
}
} // namespace

// A line stopped by Ctrl-C and a line out of memory are errors of the line
// too, and say so; a watched file stopped on its first run, inside the line
// that called watch, is the file's.
TEST(LastError, AStoppedLineSaysInterrupted)
{
    const std::string looping = ::testing::TempDir() + "looping.lua";
    std::ofstream(looping) << "while true do end\n";
    const struct
    {
        std::string line;
        const char* source;
    } cases[] = {{"while true do end", "line"}, {"watch('" + looping + "')", "watch"}};
    for (const auto& c : cases)
    {
        ScriptManager scripts(ScriptManager::defaultMemoryLimit());
        executeStoppedByCtrlC(scripts, c.line);
        scripts.execute("watch(nil) message, source = lastError()");
        EXPECT_EQ(globalText(scripts.state(), "message").rfind("interrupted!", 0), 0u)
            << c.line << ": " << globalText(scripts.state(), "message");
        EXPECT_EQ(globalText(scripts.state(), "source"), c.source) << c.line;
    }
}

// The line after a stop that a watched file recorded is recorded as it
// fails, even when it does not compile. Before, the stop's mark outlived
// its line, and a syntax error right after it went unrecorded.
TEST(LastError, ALineThatDoesNotCompileAfterAStoppedWatchedFileIsRecorded)
{
    const std::string looping = ::testing::TempDir() + "looping.lua";
    std::ofstream(looping) << "while true do end\n";
    ScriptManager scripts(ScriptManager::defaultMemoryLimit());
    executeStoppedByCtrlC(scripts, "watch('" + looping + "')");
    scripts.execute("x = = 1");
    scripts.execute("watch(nil) message, source = lastError()");
    EXPECT_NE(globalText(scripts.state(), "message").find("unexpected symbol"), std::string::npos)
        << globalText(scripts.state(), "message");
    EXPECT_EQ(globalText(scripts.state(), "source"), "line");
}

TEST(LastError, ALineOutOfMemorySaysSo)
{
    // 16u << 20 is 16777216. The string doubles each turn (1, 2, 4, ...) and would have that many
    // characters after 24 turns, so the line fails quickly.
    ScriptManager scripts(16u << 20);
    scripts.execute("s = 'x' while true do s = s .. s end");
    // The global s outlives the failed line; dropping it first lets its memory be collected for
    // the call that follows.
    scripts.execute("s = nil message, source = lastError()");
    // Compared whole: Lua does not call a message handler for memory errors, so neither a position
    // nor a traceback is added.
    EXPECT_EQ(globalText(scripts.state(), "message"), "not enough memory");
    EXPECT_EQ(globalText(scripts.state(), "source"), "line");
}
