#include "app/RenderLoop.h"
#include "CaseTable.h"
#include "EngineEnvironment.h"
#include "XEvents.h"
#include "app/RunningProgram.h"
#include "console/DebugConsole.h"
#include "input/InputHandler.h"
#include "platform/Watchdog.h"
#include "platform/WindowMessages.h"
#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"

#include <Bites/OgreWindowEventUtilities.h>
#include <Ogre.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
// The parts a frame works on, wired as the program wires them, around a
// render loop on the given window.
struct LoopParts
{
    explicit LoopParts(Ogre::RenderWindow* window)
        : program(window, input, &objects),
          loop(*Engine::root, window, {input, console, objects, scripts, program}, watchdog)
    {
    }

    ScriptManager& scripts = *Engine::scripts();
    DebugConsole console{scripts};
    ObjectManager objects{Engine::scene};
    InputHandler input{Engine::window, &console};
    RunningProgram program;
    Watchdog watchdog{nullptr};
    RenderLoop loop;
};

double globalNumber(const char* name)
{
    lua_State* L = Engine::scripts()->state();
    lua_getglobal(L, name);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
}
} // namespace

// A long frame (a stall, a breakpoint, a long line) counts as half a second,
// so time-driven animation never jumps far; any other frame time counts as
// it was.
TEST(FrameTime, LongFramesAreCappedAtHalfASecond)
{
    struct Case
    {
        float in, out;
    };
    const float justOver = std::nextafter(kMaxFrameTime, 1.0f);
    for (const Case& c : {Case{2.0f, 0.5f}, Case{justOver, 0.5f}, Case{0.5f, 0.5f},
                          Case{0.4999f, 0.4999f}, Case{0.016f, 0.016f}, Case{0.0f, 0.0f},
                          Case{std::numeric_limits<float>::infinity(), 0.5f}})
        EXPECT_EQ(clampFrameTime(c.in), c.out) << "frame time " << c.in;
}

// The loop measures the frame's time itself: onFrame sees a stall between
// two frames as half a second, and the frame after it as the short time it
// was.
TEST(FrameTime, OnFrameSeesAStallAsHalfASecond)
{
    LoopParts frames(Engine::window);
    frames.scripts.execute("function onFrame(dt) seenDt = dt end");
    ASSERT_TRUE(frames.loop.step());
    EXPECT_EQ(globalNumber("seenDt"), 0) << "the first frame has no frame before it";
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_TRUE(frames.loop.step());
    EXPECT_EQ(globalNumber("seenDt"), double(kMaxFrameTime));
    ASSERT_TRUE(frames.loop.step());
    EXPECT_GT(globalNumber("seenDt"), 0);
    EXPECT_LT(globalNumber("seenDt"), double(kMaxFrameTime));
    frames.scripts.execute("onFrame = nil seenDt = nil");
}

namespace
{
unsigned long nativeHandle(Ogre::RenderWindow* window)
{
    std::size_t handle = 0;
    window->getCustomAttribute("WINDOW", &handle);
    return handle;
}

struct EndCase
{
    const char* name;
    bool consoleOpen;
    bool holdEscape;
    bool closeWindow;
    bool loopGoesOn; // what the frames answer
};

class LoopEnd : public CaseTable<::testing::Test, EndCase>
{
protected:
    void SetUp() override
    {
        // A window of its own, so that closing it leaves the tests' window.
        mWindow = Engine::root->createRenderWindow("render loop test", 64, 64, false);
        routeWindowMessages(mWindow); // as the program does for its own window
        mFrames = std::make_unique<LoopParts>(mWindow);
        // The input library asks for the window's key events on its own X
        // connection, which is flushed at the first capture: in the program
        // the first frame does it, long before a user can press a key.
        mFrames->input.capture();
    }
    void TearDown() override
    {
        mFrames.reset();
        xevents::keyUp(nativeHandle(Engine::window), "Escape");
        OgreBites::WindowEventUtilities::_removeRenderWindow(mWindow);
        Engine::root->destroyRenderTarget(mWindow);
    }

    // Frames as the program runs them, until one ends the loop or the time
    // is up; whether the loop went on to the end.
    bool loopGoesOn(std::chrono::seconds time)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end)
            if (!mFrames->loop.step())
                return false;
        return true;
    }

    Ogre::RenderWindow* mWindow = nullptr;
    std::unique_ptr<LoopParts> mFrames;
};
} // namespace

// Escape is read as a held key, so it ends the loop whether or not the
// console is open; a window closed by its close button ends it too.
TEST_P(LoopEnd, FramesEndOnEscapeHeldOrAClosedWindow)
{
    mFrames->console.setVisible(GetParam().consoleOpen);
    if (GetParam().holdEscape)
        xevents::keyDown(nativeHandle(Engine::window), "Escape");
    if (GetParam().closeWindow)
        xevents::requestClose(nativeHandle(mWindow));
    // The X server may take a while to deliver; a loop that must go on is
    // watched for a second.
    const auto time = std::chrono::seconds(GetParam().loopGoesOn ? 1 : 10);
    EXPECT_EQ(loopGoesOn(time), GetParam().loopGoesOn);
    EXPECT_EQ(mWindow->isClosed(), GetParam().closeWindow);
}

INSTANTIATE_TEST_SUITE_P(Frames, LoopEnd,
                         ::testing::Values(EndCase{"nothing", false, false, false, true},
                                           EndCase{"console_open", true, false, false, true},
                                           EndCase{"escape_held", false, true, false, false},
                                           EndCase{"escape_held_console_open", true, true, false,
                                                   false},
                                           EndCase{"window_closed", false, false, true, false}),
                         caseName);
