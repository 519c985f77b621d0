#include "app/MainListener.h"
#include "CaseTable.h"
#include "EngineEnvironment.h"
#include "XEvents.h"
#include "console/DebugConsole.h"
#include "input/InputHandler.h"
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

// A long frame (a stall, a breakpoint, a long line) reaches onFrame as half
// a second, so time-driven animation never jumps far; any other frame time
// reaches it as it was.
TEST(FrameTime, OnFrameSeesLongFramesCappedAtHalfASecond)
{
    DebugConsole console{*Engine::scripts()};
    ObjectManager objects{Engine::scene};
    InputHandler input{Engine::window, &console};
    MainListener listener(Engine::window, &input, &objects, *Engine::scripts());
    ScriptManager& scripts = *Engine::scripts();
    scripts.execute("function onFrame(dt) seenDt = dt end");
    struct Case
    {
        float in, out;
    };
    const float justOver = std::nextafter(kMaxFrameTime, 1.0f);
    for (const Case& c : {Case{2.0f, 0.5f}, Case{justOver, 0.5f}, Case{0.5f, 0.5f},
                          Case{0.4999f, 0.4999f}, Case{0.016f, 0.016f}, Case{0.0f, 0.0f},
                          Case{std::numeric_limits<float>::infinity(), 0.5f}})
    {
        Ogre::FrameEvent event{};
        event.timeSinceLastFrame = c.in;
        EXPECT_TRUE(listener.frameStarted(event));
        lua_getglobal(scripts.state(), "seenDt");
        EXPECT_EQ(float(lua_tonumber(scripts.state(), -1)), c.out) << "frame time " << c.in;
        lua_pop(scripts.state(), 1);
    }
    scripts.execute("onFrame = nil seenDt = nil");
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
    bool loopGoesOn; // what frameStarted answers
};

class LoopEnd : public CaseTable<::testing::Test, EndCase>
{
protected:
    void SetUp() override
    {
        // A window of its own, so that closing it leaves the tests' window.
        mWindow = Engine::root->createRenderWindow("frame listener test", 64, 64, false);
        routeWindowMessages(mWindow); // as the program does for its own window
        // The input library asks for the window's key events on its own X
        // connection, which is flushed at the first capture: in the program
        // the first frame does it, long before a user can press a key.
        input.capture();
    }
    void TearDown() override
    {
        xevents::keyUp(nativeHandle(Engine::window), "Escape");
        OgreBites::WindowEventUtilities::_removeRenderWindow(mWindow);
        Engine::root->destroyRenderTarget(mWindow);
    }

    // Frames as the render loop runs them, until one ends the loop or the
    // time is up; whether the loop went on to the end.
    bool loopGoesOn(MainListener& listener, std::chrono::seconds time)
    {
        Ogre::FrameEvent event{};
        event.timeSinceLastFrame = 0.016f;
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end)
        {
            if (!listener.frameStarted(event))
                return false;
            Engine::root->renderOneFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    Ogre::RenderWindow* mWindow = nullptr;
    DebugConsole console{*Engine::scripts()};
    ObjectManager objects{Engine::scene};
    InputHandler input{Engine::window, &console};
};
} // namespace

// Escape is read as a held key, so it ends the loop whether or not the
// console is open; a window closed by its close button ends it too.
TEST_P(LoopEnd, FrameStartedEndsTheLoopOnEscapeHeldOrAClosedWindow)
{
    MainListener listener(mWindow, &input, &objects, *Engine::scripts());
    console.setVisible(GetParam().consoleOpen);
    if (GetParam().holdEscape)
        xevents::keyDown(nativeHandle(Engine::window), "Escape");
    if (GetParam().closeWindow)
        xevents::requestClose(nativeHandle(mWindow));
    // The X server may take a while to deliver; a loop that must go on is
    // watched for a second.
    const auto time = std::chrono::seconds(GetParam().loopGoesOn ? 1 : 10);
    EXPECT_EQ(loopGoesOn(listener, time), GetParam().loopGoesOn);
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
