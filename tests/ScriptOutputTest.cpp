/*
 * Runs Lua lines in an interpreter and checks what its output listener is told and in what order.
 * Two listeners stand in for the panel. Recorder keeps the raw calls, so tests can compare
 * contexts, message text and the offset of a refusal's reason; RowsListener passes them to
 * OutputRows, so tests can check how rows fold, trim and clear. A fixture attaches its listener in
 * SetUp and detaches it in TearDown. In between, a test runs lines with execute, or frames with
 * frame, and then reads what the listener gathered.
 */
#include "script/ScriptOutput.h"
#include "ScriptFixture.h"
#include "console/OutputRows.h"
#include "script/ScriptManager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// What the interpreter tells the output panel: a real Lua state and a
// listener that writes down what it hears.
namespace
{
struct Heard
{
    std::string what; // "out", "error", "refusal", "file", "show", "clear"
    std::string context;
    std::string text;
    std::size_t reasonAt = 0; // a refusal's
};

// Written text goes to output and leaves no entry in heard, so the tests can count errors,
// refusals and requests exactly even when a line also prints.
class Recorder : public OutputListener
{
public:
    std::vector<Heard> heard;
    std::string output; // everything written, run together
    bool throwOnWrite = false;

    void written(const char* text, std::size_t size) override
    {
        // Throws before anything is appended, so a write that fails leaves output as it was.
        if (throwOnWrite)
            throw std::runtime_error("no room");
        // The length comes from size, not from a terminator, so a zero byte inside the text would
        // be kept.
        output.append(text, size);
    }
    void failed(const char* context, const char* message) override
    {
        heard.push_back({"error", context, message});
    }
    void refused(const char* context, const char* message, std::size_t reasonAt) override
    {
        heard.push_back({"refusal", context, message, reasonAt});
    }
    void fileRuns(const char* path) override { heard.push_back({"file", "", path}); }
    void showRequested(bool shown) override
    {
        heard.push_back({"show", "", shown ? "true" : "false"});
    }
    void clearRequested() override { heard.push_back({"clear", "", ""}); }
};

// A temporary file's path as Lua text takes it: forward slashes, which
// Windows takes too, and no backslash to read as an escape.
std::string tempPath(const std::string& name)
{
    std::string path = ::testing::TempDir() + name;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

class ScriptOutput : public ::testing::Test
{
protected:
    void SetUp() override { scripts.setOutputListener(&recorder); }
    void TearDown() override { scripts.setOutputListener(nullptr); }

    Recorder recorder;
    // The limit is 64 * 1,048,576 = 67,108,864 bytes. Members are destroyed in reverse order, so
    // the interpreter goes before the recorder it was given.
    ScriptManager scripts{std::size_t(64) << 20};
};
} // namespace

TEST_F(ScriptOutput, PrintAndWritesToStandardOutputReachTheListener)
{
    // print puts tabs between its values and a newline after them, while the write calls add
    // nothing: "a\t1\tnil\ttrue\n", then "x2\n", then "y" and "z". The doubled backslash leaves
    // the escape for Lua to read.
    scripts.execute("print('a', 1, nil, true) io.write('x', 2, '\\n') io.stdout:write('y')"
                    " io.output():write('z')");
    EXPECT_EQ(recorder.output, "a\t1\tnil\ttrue\nx2\nyz");
}

TEST_F(ScriptOutput, WritesToOtherFilesDoNot)
{
    const std::string path = tempPath("elsewhere.txt");
    // Writes to f both directly and as the default output. The default goes back to stdout before
    // f is closed, and closing flushes the file so that it can be read back below.
    scripts.execute("local f = io.open('" + path +
                    "', 'w') f:write('file') io.output(f)"
                    " io.write('default') io.output(io.stdout) f:close() io.stderr:write('')"
                    " print('done')");
    EXPECT_EQ(recorder.output, "done\n");
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "filedefault");
}

TEST_F(ScriptOutput, PrintKeepsItsErrorsAndItsTostring)
{
    scripts.execute("print(setmetatable({}, {__tostring = function() return 'shown' end}))");
    EXPECT_EQ(recorder.output, "shown\n");
    // A __tostring that returns a table makes print raise an error, which arrives through failed
    // and not as written text.
    scripts.execute("print(setmetatable({}, {__tostring = function() return {} end}))");
    ASSERT_FALSE(recorder.heard.empty());
    EXPECT_NE(recorder.heard.back().text.find("'tostring' must return a string to 'print'"),
              std::string::npos)
        << recorder.heard.back().text;
}

TEST_F(ScriptOutput, ErrorsAndRefusalsSayWhatRan)
{
    scripts.execute("error('boom')");
    scripts.execute("showOutput(1)");
    // This line only defines the function and so reports nothing; the error comes from the frame
    // call below, which is why its context is "onFrame" and not "line".
    scripts.execute("function onFrame() error('each frame') end");
    scripts.frame(0.016f);
    ASSERT_EQ(recorder.heard.size(), 3u);
    EXPECT_EQ(recorder.heard[0].what, "error");
    EXPECT_EQ(recorder.heard[0].context, "line");
    EXPECT_NE(recorder.heard[0].text.find("boom"), std::string::npos);
    EXPECT_EQ(recorder.heard[1].what, "refusal");
    EXPECT_NE(recorder.heard[1].text.find("showOutput: argument 1: boolean expected, got number"),
              std::string::npos)
        << recorder.heard[1].text;
    EXPECT_EQ(recorder.heard[2].what, "error");
    EXPECT_EQ(recorder.heard[2].context, "onFrame");
}

TEST_F(ScriptOutput, ShowOutputTakesABoolean)
{
    // A refusal does not end the line: the third call lacks its argument, yet the fourth still
    // runs and is refused for having one too many.
    scripts.execute("showOutput(true) showOutput(false) showOutput() showOutput(true, 1)");
    ASSERT_EQ(recorder.heard.size(), 4u);
    EXPECT_EQ(recorder.heard[0].text, "true");
    EXPECT_EQ(recorder.heard[1].text, "false");
    EXPECT_EQ(recorder.heard[2].what, "refusal");
    EXPECT_EQ(recorder.heard[3].what, "refusal");
}

TEST_F(ScriptOutput, EachRunOfTheWatchedFileIsAnnouncedBeforeItsErrors)
{
    const std::string path = tempPath("watched-output.lua");
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before watch reads it. The doubled "=" is a syntax error, so the chunk never compiles and
    // its print does not run.
    std::ofstream(path) << "print('from file') x = = 1\n";
    scripts.execute("watch('" + path + "')");
    ASSERT_EQ(recorder.heard.size(), 2u);
    EXPECT_EQ(recorder.heard[0].what, "file");
    EXPECT_EQ(recorder.heard[0].text, path);
    EXPECT_EQ(recorder.heard[1].what, "error");
    EXPECT_EQ(recorder.heard[1].context, "watch");
    scripts.execute("watch(nil)");
}

TEST_F(ScriptOutput, AListenerThatThrowsCostsOnlyItsRow)
{
    recorder.throwOnWrite = true;
    // The assignment follows the print in the same line, so it takes effect only if the listener's
    // exception did not end the line.
    scripts.execute("print('lost') after = 'ran on'");
    lua_State* L = scripts.state();
    lua_getglobal(L, "after");
    EXPECT_STREQ(lua_tostring(L, -1), "ran on");
    lua_pop(L, 1);
}

TEST_F(ScriptOutput, ClearOutputAsksTheListenerAndTakesNoArgument)
{
    scripts.execute("clearOutput()");
    // The refused call must not clear as well: two entries in all means one clear and one refusal.
    scripts.execute("clearOutput(true)");
    ASSERT_EQ(recorder.heard.size(), 2u);
    EXPECT_EQ(recorder.heard[0].what, "clear");
    EXPECT_EQ(recorder.heard[1].what, "refusal");
    EXPECT_NE(recorder.heard[1].text.find("clearOutput: 0 arguments expected, got 1"),
              std::string::npos)
        << recorder.heard[1].text;
}

namespace
{
// What a real interpreter tells, as the panel's rows take it.
class RowsListener : public OutputListener
{
public:
    OutputRows rows;

    void written(const char* text, std::size_t size) override { rows.write({text, size}); }
    void failed(const char* context, const char* message) override { rows.error(context, message); }
    void refused(const char* context, const char* message, std::size_t reasonAt) override
    {
        rows.refusal(context, message, reasonAt);
    }
    // A fixed time keeps the separator's text independent of the clock.
    void fileRuns(const char* path) override { rows.separator(path, "12:00:00"); }
    void showRequested(bool) override {}
    void clearRequested() override { rows.clear(); }
};

// The program's interpreter on a real scene, its listener the rows.
class ScriptOutputRows : public ScriptTest
{
protected:
    // The base SetUp comes first because listen needs the scripts pointer; TearDown goes the other
    // way and detaches the listener before the base cleans up.
    void SetUp() override
    {
        ScriptTest::SetUp();
        listen(listener);
    }
    void TearDown() override
    {
        scripts->execute("onFrame = nil");
        scripts->setOutputListener(nullptr);
        ScriptTest::TearDown();
    }
    void listen(OutputListener& other) { scripts->setOutputListener(&other); }

    RowsListener listener;
};
} // namespace

// The reason starts where the listener is told it does: after where the
// call was made and the function, whatever the place looks like.
TEST_F(ScriptOutputRows, ARefusalSaysWhereItsReasonBegins)
{
    Recorder recorder;
    listen(recorder);
    scripts->execute("setPosition('nosuch', 1, 2, 3)");
    scripts->execute("local t = {}\n  t[1] = getScale(\"q\")");
    ASSERT_EQ(recorder.heard.size(), 2u);
    const std::string first = recorder.heard[0].text, second = recorder.heard[1].text;
    // Here reasonAt is 58: 41 characters for the quoted chunk name in its brackets, 4 for ":1: "
    // and 13 for "setPosition: ".
    EXPECT_EQ(first.substr(recorder.heard[0].reasonAt), "no node named \"nosuch\"") << first;
    EXPECT_EQ(first.substr(0, recorder.heard[0].reasonAt),
              "[string \"setPosition('nosuch', 1, 2, 3)\"]:1: setPosition: ");
    EXPECT_EQ(second.substr(recorder.heard[1].reasonAt), "no node named \"q\"") << second;
    EXPECT_NE(second.substr(0, recorder.heard[1].reasonAt).find("]:2: getScale: "),
              std::string::npos)
        << second;
}

// The loop's typo ("c-" for "c_") refuses 900 names a frame: one row,
// counted, naming the last, below what the sketch printed.
TEST_F(ScriptOutputRows, AnOnFrameRefusedForManyNamesIsOneRow)
{
    scripts->execute("function onFrame() print('tick')\n"
                     "  for i = 1, 900 do setPosition('c-' .. i, i, 0, 0) end end");
    for (int frame = 0; frame < 3; ++frame)
        scripts->frame(0.016f);
    const auto& rows = listener.rows.rows();
    // Three frames print three ticks, which stay separate rows, and their 3 * 900 = 2700 refusals
    // share the fourth. That row stands last although the first refusal came before the second
    // tick.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].text, "tick");
    EXPECT_EQ(rows[3].kind, OutputRows::Kind::Refusal);
    const std::string shown = OutputRows::shown(rows[3]);
    EXPECT_NE(shown.find(":2: setPosition: no node named \"c-900\"  x 2700 (last shown)"),
              std::string::npos)
        << shown;
}

// The traceback's first levels come from the message handler's: where the
// error was raised, the function that raised it, and what called that.
TEST_F(ScriptOutputRows, AnErrorShowsTheFirstThreeLevelsOfItsTraceback)
{
    // The calls are plain statements, not "return inner()", because a tail call would drop the
    // caller's level from the traceback.
    scripts->execute("local function inner() error('deep') end\n"
                     "local function outer() inner() end\n"
                     "outer()");
    const auto& rows = listener.rows.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(
        rows[0].text.find("line: [string \"local function inner() error('deep') end...\"]:1: deep"),
        std::string::npos)
        << rows[0].text;
    // The levels kept are error, inner and outer; the chunk that called outer would be the fourth
    // and is cut.
    ASSERT_EQ(rows[0].detail.size(), 3u);
    EXPECT_EQ(rows[0].detail[0], "\t[C]: in function 'error'");
    EXPECT_NE(rows[0].detail[1].find("]:1: in function 'inner'"), std::string::npos)
        << rows[0].detail[1];
    EXPECT_NE(rows[0].detail[2].find("]:2: in function 'outer'"), std::string::npos)
        << rows[0].detail[2];
}

TEST_F(ScriptOutputRows, ClearOutputEmptiesTheRows)
{
    // The clear acts at its place in the line: it removes "a" and the refusal's row, and "b",
    // printed afterwards, stays.
    scripts->execute("print('a') setPosition('x', 1, 2, 3) clearOutput() print('b')");
    ASSERT_EQ(listener.rows.rows().size(), 1u);
    EXPECT_EQ(listener.rows.rows()[0].text, "b");
}
