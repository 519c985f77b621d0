#include "CaseTable.h"
#include "ScriptFixture.h"

#include <Ogre.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

// watch(path), reset() and LUA_INIT against a real Lua state, the real
// engine and real files: the cases a whole program run would take long to
// reach.

namespace
{
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The file's modification time set to a fixed second, so that two versions
// of one size differ in nothing but the file they are.
void stampAt(const std::string& path, long seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}
} // namespace

class FileWork : public ScriptTest
{
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        char pattern[] = "/tmp/vellicor-watch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        scripts->execute("watch(nil) runs = nil v = nil onFrame = nil");
        std::system(("rm -rf '" + dir + "'").c_str());
        ScriptTest::TearDown();
    }

    // Frames until the watch has had its next look.
    void frameAfterALook()
    {
        std::this_thread::sleep_for(ScriptManager::kWatchLookInterval +
                                    std::chrono::milliseconds(50));
        scripts->frame(0.016f);
    }

    std::string lastError()
    {
        scripts->execute("got = table.concat({lastError()}, '|')");
        return global("got");
    }

    std::string dir;
};

// Saved by rename with the same size and the same time: only the file the
// name leads to tells the new version from the old.
TEST_F(FileWork, ARenameOfTheSameSizeAndTimeStillRuns)
{
    const std::string path = dir + "/scene.lua", fresh = dir + "/scene.lua.new";
    writeText(path, "v = 1");
    stampAt(path, 1000000000);
    scripts->execute("watch('" + path + "')");
    EXPECT_EQ(global("v"), "1") << "watch did not run the file at once";
    frameAfterALook();
    EXPECT_EQ(global("v"), "1");
    writeText(fresh, "v = 2");
    stampAt(fresh, 1000000000);
    ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
    frameAfterALook();
    EXPECT_EQ(global("v"), "2") << "the renamed version was not run";
    frameAfterALook();
    EXPECT_EQ(global("v"), "2");
}

// A file that watches itself, or that names another, runs once per save,
// not recursively.
TEST_F(FileWork, AFileThatCallsWatchDoesNotRecurse)
{
    const std::string self = dir + "/self.lua", other = dir + "/other.lua";
    writeText(self, "runs = (runs or 0) + 1 watch('" + self + "')");
    writeText(other, "v = 'other ran'");
    scripts->execute("watch('" + self + "')");
    EXPECT_EQ(global("runs"), "1");
    frameAfterALook();
    EXPECT_EQ(global("runs"), "1") << "a file watching itself ran again unsaved";

    writeText(self, "runs = (runs or 0) + 1 watch('" + other + "')");
    frameAfterALook();
    EXPECT_EQ(global("runs"), "2");
    EXPECT_EQ(global("v"), "nil") << "the newly watched file ran inside the old one";
    frameAfterALook();
    EXPECT_EQ(global("v"), "other ran") << "the newly watched file did not run at the next look";
    scripts->execute("got = watch()");
    EXPECT_EQ(global("got"), other);
}

// What goes wrong is kept as "watch"'s, and the line that called watch goes
// on; arguments that name no file are the line's own errors.
TEST_F(FileWork, ErrorsOfTheFileAndOfTheCall)
{
    const std::string path = dir + "/broken.lua";
    writeText(path, "v = 'before'\nerror('broken file')\n");
    runAndGoOn("watch('" + path + "')");
    EXPECT_EQ(global("v"), "before");
    EXPECT_NE(lastError().find("broken.lua:2: broken file"), std::string::npos) << lastError();
    EXPECT_NE(lastError().find("|watch"), std::string::npos) << lastError();

    writeText(path, "v = 'after' x = = 1\n");
    frameAfterALook();
    const std::string syntax = lastError();
    EXPECT_NE(syntax.find("broken.lua:1: unexpected symbol near '='|watch"), std::string::npos)
        << syntax;

    const struct
    {
        const char* line;
        const char* error;
    } calls[] = {
        {"watch({})", "bad argument #1 to 'watch' (string expected, got table)"},
        {"watch('a\\0b')", "bad argument #1 to 'watch' (a path holds no NUL byte)"},
    };
    for (const auto& call : calls)
    {
        scripts->execute(call.line);
        const std::string error = lastError();
        EXPECT_NE(error.find(call.error), std::string::npos) << call.line << ": " << error;
        EXPECT_EQ(error.substr(error.rfind('|')), "|line") << call.line << ": " << error;
    }
    scripts->execute("got = watch()");
    EXPECT_EQ(global("got"), path) << "a refused call changed the watch";
}

// A scene call the watched file makes that does nothing is the file's,
// with its line, whether the file runs from watch() or at a look.
TEST_F(FileWork, ARefusedCallInTheWatchedFileSaysWatch)
{
    const std::string path = dir + "/scene.lua";
    writeText(path, "v = 1\nsetPosition('nosuch', 0, 0, 0)\n");
    runAndGoOn("watch('" + path + "')");
    const std::string now = lastError();
    EXPECT_NE(now.find("scene.lua:2: setPosition: no node named \"nosuch\"|watch"),
              std::string::npos)
        << now;
    scripts->execute("error('older')");
    writeText(path, "v = 2\n\nsetScale('nosuch', 1, 1, 1)\n");
    frameAfterALook();
    const std::string atALook = lastError();
    EXPECT_NE(atALook.find("scene.lua:3: setScale: no node named \"nosuch\"|watch"),
              std::string::npos)
        << atALook;
}

// From a coroutine, as from a line.
TEST_F(FileWork, WatchFromACoroutine)
{
    const std::string path = dir + "/scene.lua";
    writeText(path, "v = coroutine.running() and 'main' or 'none'");
    runAndGoOn("coroutine.wrap(function() watch('" + path + "') end)()");
    EXPECT_EQ(global("v"), "main");
    writeText(path, "v = 'saved'");
    frameAfterALook();
    EXPECT_EQ(global("v"), "saved");
}

struct InitCase
{
    const char* name;
    const char* versioned; // LUA_INIT_5_2; null: unset
    const char* plain;     // LUA_INIT; null: unset
    const char* v;         // the global v afterwards
    const char* error;     // in lastError() afterwards; null: no error
};

using StartupChunk = CaseTable<FileWork, InitCase>;

TEST_P(StartupChunk, RunsAsLuasOwnInterpreterDoes)
{
    writeText(dir + "/init.lua", "v = 'from file'");
    const auto setOrUnset = [this](const char* name, const char* value)
    {
        if (!value)
            unsetenv(name);
        else
            setenv(name, (value[0] == '@' ? "@" + dir + "/" + (value + 1) : value).c_str(), 1);
    };
    setOrUnset("LUA_INIT_5_2", GetParam().versioned);
    setOrUnset("LUA_INIT", GetParam().plain);
    scripts->execute("v = nil error('older')");
    scripts->runStartupChunk();
    unsetenv("LUA_INIT_5_2");
    unsetenv("LUA_INIT");
    EXPECT_EQ(global("v"), GetParam().v);
    const std::string error = lastError();
    if (GetParam().error)
    {
        EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
        EXPECT_EQ(error.substr(error.rfind('|')), "|init") << error;
    }
    else
        EXPECT_NE(error.find("older"), std::string::npos) << "a good start changed the record";
}

INSTANTIATE_TEST_SUITE_P(
    Variables, StartupChunk,
    ::testing::Values(
        InitCase{"neither", nullptr, nullptr, "nil", nullptr},
        InitCase{"plain", nullptr, "v = 'plain'", "plain", nullptr},
        InitCase{"versioned_first", "v = 'versioned'", "v = 'plain'", "versioned", nullptr},
        InitCase{"versioned_empty", "", "v = 'plain'", "nil", nullptr}, // set, even empty, it wins
        InitCase{"plain_file", nullptr, "@init.lua", "from file", nullptr},
        InitCase{"versioned_file", "@init.lua", "v = 'plain'", "from file", nullptr},
        InitCase{"missing_file", nullptr, "@missing.lua", "nil", "cannot open "},
        InitCase{"raises", nullptr, "v = 1 error('init broke')", "1",
                 "LUA_INIT:1: init broke\nstack traceback:"},
        InitCase{"syntax_error", nullptr, "v = = 1", "nil", "LUA_INIT:1: unexpected symbol"},
        InitCase{"refused_call", nullptr, "setPosition('nosuch', 0, 0, 0) v = 'went on'", "went on",
                 "LUA_INIT:1: setPosition: no node named \"nosuch\""},
        InitCase{"error_object",
                 "error(setmetatable({}, {__tostring = function() return 'odd' "
                 "end}))",
                 nullptr, "nil", "odd"}),
    caseName);

// What reset() removes and keeps beyond what a user sees: entities on the
// camera's node, colour materials nobody wears any more, the key light.
TEST_F(FileWork, ResetLeavesOnlyTheCameraAndTheLight)
{
    const int nodesAtStart = Engine::nodeCount() - 2; // the fixture's two cubes
    scripts->execute("createObject('sphere.mesh', 'rider') setParent('rider', 'PlayerCamNode')"
                     "setColour('rider', 0.1, 0.2, 0.3) setParent('PlayerCamNode', 'm')"
                     "setPosition('PlayerCamNode', 1, 2, 3) function onFrame() end");
    ASSERT_EQ(cameraNode()->getParent()->getName(), "m");
    runAndGoOn("reset()");
    EXPECT_EQ(Engine::entityCount(), 0);
    EXPECT_EQ(Engine::nodeCount(), nodesAtStart);
    EXPECT_EQ(cameraNode()->getParent(), Engine::scene->getRootSceneNode());
    EXPECT_EQ(cameraNode()->getPosition(), Ogre::Vector3(0, 0, -100));
    EXPECT_TRUE(Engine::scene->hasLight("KeyLight"));
    EXPECT_NE(Engine::scene->getLight("KeyLight")->getParentSceneNode(), nullptr);
    EXPECT_FALSE(Ogre::MaterialManager::getSingleton().resourceExists(
        "Vellicor/Colour/1a334d", Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME))
        << "the colour nobody wears any more stays";
    EXPECT_EQ(global("onFrame"), "nil");
    EXPECT_EQ(Engine::window->getViewport(0)->getBackgroundColour(), Ogre::ColourValue::Black);
}

// What a line can do to watch through the debug library leaves the program
// running: watch has no upvalue to forge, a forged record of the main
// thread finds no interpreter, and a path replaced in the registry by a
// number or a table is no path.
TEST_F(FileWork, ForgedStateCannotCrashWatch)
{
    const std::string path = dir + "/scene.lua";
    writeText(path, "v = (v or 0) + 1");
    const std::string find = "for k, x in pairs(debug.getregistry()) do if x == '" + path +
                             "' then debug.getregistry()[k] = ";
    for (const std::string& line : {
             std::string("debug.setupvalue(watch, 1, 42)"),
             "local r = debug.getregistry() local t = r[1] r[1] = nil watch('" + path +
                 "') r[1] = t",
             "watch('" + path + "') " + find + "42 end end",
             "watch('" + path + "') " + find + "{} end end",
         })
    {
        SCOPED_TRACE(line);
        runAndGoOn(line);
        writeText(path, "v = (v or 0) + 1 -- saved again " + line);
        frameAfterALook();
        scripts->execute("got = watch()");
    }
    EXPECT_EQ(global("v"), "2") << "the first and second forgeries should change nothing, the "
                                   "last two watch once each and then look at no file";
}

// A name that leads to no file to run is refused with the reason, as
// watch's, and watched on: once a file is there it runs. Nothing blocks (a
// FIFO is never opened). A file that becomes something else says so at
// the next look.
TEST_F(FileWork, ANameThatIsNoFileIsRefusedAndWatchedUntilItIsOne)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"a directory", [](const std::string& path) { mkdir(path.c_str(), 0755); },
         "is a directory, not a file"},
        {"a FIFO", [](const std::string& path) { mkfifo(path.c_str(), 0644); },
         "is a FIFO, not a file"},
        {"a device", [](const std::string& path) { symlink("/dev/null", path.c_str()); },
         "is a device, not a file"},
        {"a file that cannot be read",
         [](const std::string& path)
         {
             writeText(path, "v = 'read'");
             chmod(path.c_str(), 0);
         },
         "cannot be read"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/scene.lua";
        c.make(path);
        if (std::string(c.name) == "a file that cannot be read" && access(path.c_str(), R_OK) == 0)
        {
            std::printf("(as root every file can be read: %s not checked)\n", c.name);
            std::system(("rm -rf '" + path + "'").c_str());
            continue;
        }
        scripts->execute("error('older')");
        runAndGoOn("watch('" + path + "')");
        EXPECT_EQ(global("v"), "nil");
        const std::string refused = lastError();
        const std::string tail = "watch: \"" + path + "\" " + c.reason + "|watch";
        EXPECT_NE(refused.find("]:1: " + tail), std::string::npos) << refused;
        scripts->execute("got = watch()");
        EXPECT_EQ(global("got"), path) << "a refused name is watched on";

        std::system(("rm -rf '" + path + "'").c_str());
        writeText(path, "v = 'ran'");
        frameAfterALook();
        EXPECT_EQ(global("v"), "ran") << "the file that came in its place did not run";

        // And back: the next look says so.
        std::system(("rm -rf '" + path + "'").c_str());
        c.make(path);
        scripts->execute("v = nil");
        scripts->execute("error('older')");
        frameAfterALook();
        EXPECT_EQ(lastError(), tail);
        scripts->execute("watch(nil)");
        std::system(("rm -rf '" + path + "'").c_str());
    }
}
