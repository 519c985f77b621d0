/*
 * Drives the program's interpreter with short Lua chunks and judges each by what it leaves behind:
 * globals, node positions, drawn pixels and the height of the Lua stack. Most tests follow one
 * path: execute() runs a chunk, a global or the scene shows its effect, and top() must match the
 * value taken before. The hook tests define onFrame in a chunk and then call frame() by hand,
 * standing in for the frame loop. Globals outlive a chunk, so tests set theirs back to nil. The
 * interrupt test replaces the interpreter and must fetch the pointer again each time.
 */
#include "script/ScriptManager.h"
#include "ScriptFixture.h"

#include <Ogre.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>

TEST_F(ScriptTest, NumberAsNodeNameLooksUpThatName)
{
    // The first argument is a Lua number, not a string, and must still find the node created under
    // the text "7".
    scripts->execute("setPosition(7, 4, 5, 6)");
    EXPECT_EQ(positionOf("7"), Ogre::Vector3(4, 5, 6));
}

TEST_F(ScriptTest, GlobalsPersistFromOneChunkToTheNext)
{
    scripts->execute("counter = 41");
    scripts->execute("counter = counter + 1");
    EXPECT_EQ(global("counter"), "42");
    scripts->execute("counter = nil");
}

// However a chunk ends, the stack is as it was and earlier effects stay.
TEST_F(ScriptTest, ErrorsAndResultsLeaveTheStackBalanced)
{
    const char* const chunks[] = {
        "effect = 'kept'; local x = = 1", // syntax error: nothing runs
        "effect = 'kept'; error('boom')",
        "effect = 'kept'; error(nil)",
        "effect = 'kept'; error({})",
        "effect = 'kept'; error(setmetatable({}, {__tostring = function() error('again') end}))",
        "effect = 'kept'; return 1, 'two', {}, nil",
        "effect = 'kept'; return ('x'):rep(100)",
        "effect = 'kept'; local function f() return f() + 1 end f()", // stack overflow
        "effect = 'kept'; coroutine.wrap(function() error('inside') end)()",
    };
    // Taken after SetUp, so whatever the fixture itself left on the stack is not counted.
    const int before = top();
    for (const char* chunk : chunks)
    {
        // Without this reset, "kept" from the previous chunk could pass for the effect of this
        // one.
        scripts->execute("effect = nil");
        scripts->execute(chunk);
        EXPECT_EQ(top(), before) << chunk;
        // Only the first chunk contains "= =". It fails while being compiled, so not even its
        // leading assignment runs and effect stays nil.
        const bool syntaxError = std::string(chunk).find("= =") != std::string::npos;
        EXPECT_EQ(global("effect"), syntaxError ? "nil" : "kept") << chunk;
    }
    // Leaving the three results of each run in place would add 3000 values here, where a single
    // run might go unnoticed.
    for (int i = 0; i < 1000; ++i)
        scripts->execute("return 1, 2, 3");
    EXPECT_EQ(top(), before) << "results piled up";
    scripts->execute("effect = nil");
}

TEST_F(ScriptTest, IsLua52WithEveryStandardLibraryAndDoubles)
{
    scripts->execute(
        "libs = {_VERSION} for _, n in ipairs{'string', 'table', 'math', 'io', 'os', 'coroutine',"
        " 'package', 'debug', 'bit32'} do libs[#libs + 1] = type(_G[n]) end"
        " libs = table.concat(libs, ' ') .. ' ' .. type(print) .. ' ' .. type(pcall)");
    EXPECT_EQ(global("libs"),
              "Lua 5.2 table table table table table table table table table function function");
    // Each test fails with a float: 2^24 + 1 would round to 2^24 and give a difference of 0, 2^53
    // - 1 would round to 2^53, and 0.1 would print other digits.
    scripts->execute("precise = (2^24 + 1) - 2^24 == 1 and 2^53 ~= 2^53 - 1"
                     " and string.format('%.17g', 0.1) == '0.10000000000000001'");
    EXPECT_EQ(global("precise"), "true") << "lua_Number is not a double";
    scripts->execute("libs = nil precise = nil");
}

TEST_F(ScriptTest, SceneFunctionsCanBeOverwrittenLikeAnyGlobal)
{
    // The original is saved in a global, since a local would be gone by the chunk that restores
    // it.
    scripts->execute("savedCreate = createObject"
                     " createObject = function(a, b) made = a .. '+' .. b end"
                     " createObject('cube.mesh', 'shadowed')");
    EXPECT_EQ(global("made"), "cube.mesh+shadowed");
    EXPECT_FALSE(Engine::scene->hasSceneNode("shadowed"));

    scripts->execute("createObject = savedCreate savedCreate = nil made = nil"
                     " createObject('cube.mesh', 'restored')");
    EXPECT_TRUE(Engine::scene->hasSceneNode("restored"));
    scripts->execute("savedMove = setPosition setPosition = 5");
    EXPECT_EQ(global("setPosition"), "5");
    scripts->execute("setPosition('m', 1, 2, 3)"); // now a run-time error, swallowed
    EXPECT_EQ(positionOf("m"), Ogre::Vector3::ZERO);
    scripts->execute("setPosition = savedMove savedMove = nil setPosition('m', 1, 2, 3)");
    EXPECT_EQ(positionOf("m"), Ogre::Vector3(1, 2, 3));
}

TEST_F(ScriptTest, ChunkBuildsAndMovesWhatTheNextFrameShows)
{
    // The fixture's two cubes stand at the origin and would cover the pixel that has to start out
    // empty.
    Engine::clearObjects();
    const auto [cx, cy] = onScreen(Ogre::Vector3::ZERO);
    EXPECT_EQ(Engine::pixelAt(cx, cy), 0u);
    scripts->execute("createObject('cube.mesh', 'shown')");
    EXPECT_NE(Engine::pixelAt(cx, cy), 0u) << "the new object is not drawn at the origin";
    scripts->execute("setPosition('shown', 0, 30, 0)");
    EXPECT_EQ(Engine::pixelAt(cx, cy), 0u) << "the object did not move away";
    const auto [mx, my] = onScreen(Ogre::Vector3(0, 30, 0));
    EXPECT_NE(Engine::pixelAt(mx, my), 0u)
        << "the object is not drawn where it moved, at (" << mx << ", " << my << ")";
}

namespace
{
// A signal handler may portably write only a few kinds of object, and volatile sig_atomic_t is one
// of them.
volatile std::sig_atomic_t sInterrupts = 0;

void recordInterrupt(int)
{
    sInterrupts = sInterrupts + 1;
}
} // namespace

// Ctrl-C stops the running chunk with an error inside Lua; the state and
// its globals survive. Between chunks the signal goes where it went before
// the script manager existed, and its release puts that handler back.
TEST_F(ScriptTest, InterruptStopsARunawayChunkAndOtherwiseGoesToThePreviousHandler)
{
    scripts->setObjectManager(nullptr);
    Engine::releaseScripts();
    // Has to be installed before Engine::scripts() below, so that it is the handler the new
    // manager finds and later puts back.
    std::signal(SIGINT, recordInterrupt);
    sInterrupts = 0;
    scripts = Engine::scripts();
    scripts->setObjectManager(&objects);

    // raise() returns only after the handler has run on this thread, so the count can be checked
    // at once.
    std::raise(SIGINT);
    EXPECT_EQ(sInterrupts, 1) << "between chunks the previous handler must see Ctrl-C";

    // Read here because inside the lambda pthread_self() would name the interrupter instead of the
    // thread that runs Lua.
    const pthread_t runner = pthread_self();
    std::thread interrupter(
        [runner]
        {
            // Gives the chunk time to start. A signal sent before it runs would go to the previous
            // handler, and the endless loop would then never be stopped.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            pthread_kill(runner, SIGINT);
        });
    const int before = top();
    scripts->execute("effect = 'kept' while true do end");
    interrupter.join();
    EXPECT_EQ(global("effect"), "kept");
    EXPECT_EQ(top(), before);
    EXPECT_EQ(sInterrupts, 1) << "the stop must not reach the previous handler";

    scripts->execute("effect = 'next line runs'");
    EXPECT_EQ(global("effect"), "next line runs") << "the stop outlived its chunk";

    Engine::releaseScripts();
    // signal() returns the handler it replaces, so this one call both checks the restored handler
    // and sets the default.
    EXPECT_EQ(std::signal(SIGINT, SIG_DFL), &recordInterrupt) << "the handler was not restored";
    // TearDown still uses scripts, so it needs a live interpreter and the new pointer.
    scripts = Engine::scripts();
    scripts->setObjectManager(&objects);
}

// ---- The per-frame hook ------------------------------------------------------

class FrameHook : public ScriptTest
{
protected:
    void TearDown() override
    {
        // The derived globals go first, while the interpreter is still bound to the objects, and
        // the base class then unbinds it.
        scripts->execute("onFrame = nil calls = nil last = nil effect = nil");
        ScriptTest::TearDown();
    }
};

TEST_F(FrameHook, CallsOnFrameOncePerFrameWithTheFrameTime)
{
    const int before = top();
    scripts->frame(0.25f); // no hook yet: nothing happens
    // The hook returns two values on purpose, so that results left on the stack would show in
    // top().
    scripts->execute("function onFrame(dt) calls = (calls or 0) + 1 last = dt return 1, 2 end");
    scripts->frame(0.25f);
    scripts->frame(0.5f);
    EXPECT_EQ(global("calls"), "2");
    EXPECT_EQ(global("last"), "0.5");
    EXPECT_EQ(top(), before) << "the hook's results piled up";
}

TEST_F(FrameHook, MovesTheSceneAndARedefinitionTakesEffectNextFrame)
{
    // Each frame of 0.5 adds 10 * 0.5 = 5 to x, so two frames put the cube at exactly 10.
    scripts->execute("x = 0 function onFrame(dt) x = x + 10 * dt setPosition('m', x, 0, 0) end");
    scripts->frame(0.5f);
    scripts->frame(0.5f);
    EXPECT_EQ(positionOf("m"), Ogre::Vector3(10, 0, 0));
    scripts->execute("function onFrame(dt) setPosition('m', 0, -1, 0) end");
    scripts->frame(0.5f);
    EXPECT_EQ(positionOf("m"), Ogre::Vector3(0, -1, 0));
    scripts->execute("x = nil");
}

TEST_F(FrameHook, ValuesThatAreNotFunctionsAreIgnoredAndKept)
{
    const int before = top();
    // The table with __call could be called from Lua, yet it must be ignored too: only a real
    // function counts as a hook.
    for (const char* value : {"5", "'onFrame'", "true", "{}",
                              "setmetatable({}, {__call = function() effect = 'called' end})",
                              "coroutine.create(function() end)"})
    {
        scripts->execute(std::string("onFrame = ") + value);
        const std::string kept = global("onFrame");
        scripts->frame(0.1f);
        EXPECT_EQ(global("onFrame"), kept) << value;
        EXPECT_EQ(global("effect"), "nil") << value;
        EXPECT_EQ(top(), before) << value;
    }
}

// A broken hook would fail sixty times a second; it is removed instead, and
// what it did before its error stays done.
TEST_F(FrameHook, AHookThatRaisesAnErrorIsRemoved)
{
    const int before = top();
    // Each body raises in its own way. The "+ 1" keeps the recursion from being a tail call, which
    // would loop forever instead of overflowing, and yield fails because the hook does not run in
    // a coroutine.
    for (const char* body :
         {"error('boom')", "error(nil)", "error({})", "local t = nil t.x = 1",
          "local function f() return f() + 1 end f()", "coroutine.yield()", "undefinedFunction()"})
    {
        scripts->execute(std::string("function onFrame() effect = 'kept' ") + body + " end");
        scripts->frame(0.1f);
        EXPECT_EQ(global("onFrame"), "nil") << body;
        EXPECT_EQ(global("effect"), "kept") << body;
        EXPECT_EQ(top(), before) << body;
        // With effect cleared, a hook that was still in place would set it again on the next
        // frame.
        scripts->execute("effect = nil");
        scripts->frame(0.1f);
        EXPECT_EQ(global("effect"), "nil") << body << ": called again";
    }
}

// A global table that raises on every read must not take the program down.
TEST_F(FrameHook, AHostileGlobalTableIsContained)
{
    const int before = top();
    // __index is consulted only for absent names, and onFrame is absent here, so looking up the
    // hook itself raises. Outside a protected call that error would end the process.
    scripts->execute("setmetatable(_G, {__index = function() error('no globals here') end})");
    scripts->frame(0.1f);
    EXPECT_EQ(top(), before);
    // Later chunks read globals that may be absent, and each such read would raise while the
    // metatable stayed.
    scripts->execute("setmetatable(_G, nil)");
}

// A second interpreter (a test's, a benchmark's) acts on its own object
// manager only: without one its scene functions do nothing, and never
// reach the program's scene.
TEST_F(ScriptTest, AnotherInterpreterActsOnItsOwnSceneOnly)
{
    ScriptManager other(std::size_t(64) << 20);
    // "m" and "7" exist in the program's scene, so a call that leaked through would visibly move
    // one or destroy the other.
    other.execute("createObject('cube.mesh', 'elsewhere') setPosition('m', 1, 2, 3)"
                  " destroyObject('7') setParent('m', '7')");
    EXPECT_FALSE(Engine::scene->hasSceneNode("elsewhere"));
    EXPECT_EQ(positionOf("m"), Ogre::Vector3::ZERO);
    EXPECT_TRUE(Engine::scene->hasSceneNode("7"));

    ObjectManager otherObjects(Engine::scene);
    other.setObjectManager(&otherObjects);
    // With the program's interpreter unbound, the new node can only have come through
    // otherObjects, although both managers share one scene.
    scripts->setObjectManager(nullptr); // the program's interpreter now reaches nothing
    other.execute("createObject('cube.mesh', 'elsewhere')");
    EXPECT_TRUE(Engine::scene->hasSceneNode("elsewhere")) << "its own manager was not used";
}
