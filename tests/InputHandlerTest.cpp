#include "input/InputHandler.h"
#include "CaseTable.h"
#include "EngineEnvironment.h"
#include "XEvents.h"
#include "console/DebugConsole.h"

#include <Bites/OgreWindowEventUtilities.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <gtest/gtest.h>
#ifndef _WIN32
// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#endif

#include <chrono>
#include <functional>
#include <thread>

namespace
{
class InputHandlerTest : public ::testing::Test
{
protected:
    bool press(OIS::KeyCode code, unsigned text)
    {
        return input.keyPressed(OIS::KeyEvent(nullptr, code, text));
    }

    DebugConsole console{*Engine::scripts()};
    InputHandler input{Engine::window, &console};
};
} // namespace

TEST_F(InputHandlerTest, GraveTogglesTheConsoleAndNeverReachesTheLine)
{
    EXPECT_FALSE(console.isVisible());
    press(OIS::KC_GRAVE, '`');
    EXPECT_TRUE(console.isVisible());
    press(OIS::KC_A, 'a');
    press(OIS::KC_GRAVE, '`');
    EXPECT_FALSE(console.isVisible());
    EXPECT_EQ(console.line(), "a") << "neither grave press may change the line";
}

TEST_F(InputHandlerTest, KeysReachTheConsoleOnlyWhileItIsShown)
{
    for (OIS::KeyCode code : {OIS::KC_A, OIS::KC_RETURN, OIS::KC_ESCAPE, OIS::KC_UP})
        press(code, 'z');
    EXPECT_EQ(console.line(), "") << "a hidden console took a key";
    EXPECT_TRUE(console.history().empty()) << "a hidden console ran a line";

    press(OIS::KC_GRAVE, '`');
    press(OIS::KC_A, 'a');
    press(OIS::KC_ESCAPE, 27); // handed over like any other key
    EXPECT_EQ(console.line(), "a\x1b");
    input.keyReleased(OIS::KeyEvent(nullptr, OIS::KC_A, 'a'));
    EXPECT_EQ(console.line(), "a\x1b") << "releases do nothing";
}

namespace
{
std::size_t nativeHandle(Ogre::RenderWindow* window)
{
    std::size_t handle = 0;
    window->getCustomAttribute("WINDOW", &handle);
    return handle;
}

// Captures until done() holds, or ten seconds have passed.
bool captureUntil(InputHandler& input, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end)
    {
        // As every frame does: on Windows the thread's keyboard state, which
        // gives a key its text, follows the messages it has taken.
        OgreBites::WindowEventUtilities::messagePump();
        input.capture();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}
} // namespace

// Keys typed on the window arrive during capture: a press toggles the
// console, and the key reads as held until it is released.
TEST_F(InputHandlerTest, CaptureDeliversTheWindowsKeysAndTheirHeldState)
{
    const std::size_t handle = nativeHandle(Engine::window);
    input.capture(); // sends the keyboard's request for key events, as a first frame does
    EXPECT_FALSE(input.isKeyDown(OIS::KC_GRAVE));

    xevents::keyDown(handle, "grave");
    EXPECT_TRUE(captureUntil(input, [&] { return input.isKeyDown(OIS::KC_GRAVE); }));
    EXPECT_TRUE(console.isVisible()) << "the press did not reach keyPressed";
    xevents::keyUp(handle, "grave");
    EXPECT_TRUE(captureUntil(input, [&] { return !input.isKeyDown(OIS::KC_GRAVE); }));
    EXPECT_TRUE(console.isVisible()) << "a release toggled the console";
}

// Shift with grave is `~` on a US layout: while the console is shown it
// types that character, so that Lua's `~=` can be written; grave alone
// still hides the console, and a hidden console shows with Shift too.
TEST_F(InputHandlerTest, ShiftWithGraveTypesItsCharacterWhileTheConsoleIsShown)
{
    const std::size_t handle = nativeHandle(Engine::window);
    // Shift stays down until a capture has seen the grave key, as a person
    // holds it.
    const auto shiftGrave = [&](const std::function<bool()>& seen)
    {
        xevents::keyDown(handle, "Shift_L");
        xevents::keyDown(handle, "grave");
        xevents::keyUp(handle, "grave");
        const bool ok = captureUntil(input, seen);
        xevents::keyUp(handle, "Shift_L");
        EXPECT_TRUE(captureUntil(input, [&] { return !input.isKeyDown(OIS::KC_LSHIFT); }));
        return ok;
    };
    input.capture();

    ASSERT_TRUE(shiftGrave([&] { return console.isVisible(); }))
        << "Shift with grave should show a hidden console";
    EXPECT_EQ(console.line(), "");

    EXPECT_TRUE(shiftGrave([&] { return console.line() == "~"; }))
        << "the line is \"" << console.line() << "\"";
    EXPECT_TRUE(console.isVisible()) << "Shift with grave hid the console";

    xevents::keyDown(handle, "grave");
    xevents::keyUp(handle, "grave");
    EXPECT_TRUE(captureUntil(input, [&] { return !console.isVisible(); }))
        << "grave alone should hide it";
    EXPECT_EQ(console.line(), "~");
}

// Keys typed during a long frame reach the next frame together. Each keeps
// the Shift it was typed with, whether Shift is still held when that frame
// reads them or was let go before: the frame's own view of the keyboard is
// that of its last key.
TEST_F(InputHandlerTest, KeysTypedDuringALongFrameKeepTheShiftTheyWereTypedWith)
{
    const std::size_t handle = nativeHandle(Engine::window);
    input.capture();
    press(OIS::KC_GRAVE, '`');
    for (const bool shiftHeldAtTheFrame : {false, true})
    {
        SCOPED_TRACE(shiftHeldAtTheFrame ? "Shift still held" : "Shift let go before the frame");
        const std::string before = console.line();
        xevents::burst(handle, "p");
        xevents::keyDown(handle, "Shift_L");
        xevents::burst(handle, "9");
        if (!shiftHeldAtTheFrame)
            xevents::keyUp(handle, "Shift_L");
        EXPECT_TRUE(
            captureUntil(input, [&] { return console.line().size() >= before.size() + 2; }));
        EXPECT_EQ(console.line().substr(before.size()), "p(");
        if (shiftHeldAtTheFrame)
            xevents::keyUp(handle, "Shift_L");
        EXPECT_TRUE(captureUntil(input, [&] { return !input.isKeyDown(OIS::KC_LSHIFT); }));
    }
}

// While a frame stalls, keys pile up; the next frame's one capture hands
// them all over, in the order they were typed, with the lines among them run
// as they come, and the frame after it draws. On Windows as many pile up as
// DirectInput keeps for the keyboard library (256 events): a hundred keys.
TEST_F(InputHandlerTest, OneCaptureHandsOverTheKeysThatPiledUp)
{
#ifdef _WIN32
    const int lines = 1;
#else
    const int lines = 10;
#endif
    const std::size_t handle = nativeHandle(Engine::window);
    input.capture(); // sends the keyboard's request for key events, as a first frame does
    std::string keys = "grave", firstLine;
    for (int i = 0; i < lines * 100; ++i)
    {
        const bool enter = i % 100 == 99;
        const char letter = char('a' + i % 26);
        keys += enter ? std::string(" Return") : std::string(" ") + letter;
        if (i < 99)
            firstLine += letter;
    }
    keys += " x y z"; // left on the line
    xevents::burst(handle, keys);
#ifndef _WIN32
    XSync(xevents::display(), False); // every key is in the program's queue
#endif

    input.capture();
    ASSERT_EQ(console.history().size(), std::size_t(lines))
        << "not every Enter arrived in the one capture";
    EXPECT_EQ(console.history()[0], firstLine);
    EXPECT_EQ(console.line(), "xyz") << "the keys after the last Enter";
    EXPECT_NO_THROW(Engine::root->renderOneFrame());
}

// ---- The names keyDown takes ---------------------------------------------------

// The names of love.keyboard.isDown, each with the key a user presses for it
// (by the X server's name for that key), and a name that key must not count
// as: held, the key reads as held by its name and not by the other. (The
// right-hand modifiers are told from other keys, not from the left-hand
// ones: under the test's X server, xdotool holds the left one with them.)
struct HeldName
{
    const char* name;  // as a script passes it to keyDown
    const char* xKey;  // the key pressed, by its X name
    const char* other; // a name that stays unheld meanwhile
};

void PrintTo(const HeldName& c, std::ostream* os)
{
    *os << c.name << " (" << c.xKey << ")";
}

using KeyNamesHeld = CaseTable<InputHandlerTest, HeldName>;

TEST_P(KeyNamesHeld, ReadAsHeldWhileTheirKeyIsDown)
{
    const HeldName& c = GetParam();
    const std::size_t handle = nativeHandle(Engine::window);
    input.capture();
    EXPECT_FALSE(input.isKeyDown(c.name)) << "held before its key was pressed";
    xevents::keyDown(handle, c.xKey);
    EXPECT_TRUE(captureUntil(input, [&] { return input.isKeyDown(c.name); }))
        << c.xKey << " held does not read as " << c.name;
    EXPECT_FALSE(input.isKeyDown(c.other)) << c.xKey << " held reads as " << c.other;
    xevents::keyUp(handle, c.xKey);
    EXPECT_TRUE(captureUntil(input, [&] { return !input.isKeyDown(c.name); }))
        << c.name << " still held after its key went up";
}

INSTANTIATE_TEST_SUITE_P(
    LoveNames, KeyNamesHeld,
    ::testing::Values(HeldName{"a", "a", "b"}, HeldName{"z", "z", "a"}, HeldName{"0", "0", "9"},
                      HeldName{"9", "9", "0"}, HeldName{"space", "space", "return"},
                      HeldName{"return", "Return", "kpenter"}, HeldName{"up", "Up", "down"},
                      HeldName{"down", "Down", "up"}, HeldName{"left", "Left", "right"},
                      HeldName{"right", "Right", "left"}, HeldName{"lshift", "Shift_L", "rshift"},
                      HeldName{"rshift", "Shift_R", "rctrl"},
                      HeldName{"lctrl", "Control_L", "rctrl"},
                      HeldName{"rctrl", "Control_R", "ralt"}, HeldName{"lalt", "Alt_L", "ralt"},
                      HeldName{"ralt", "Alt_R", "rshift"}, HeldName{"kp5", "KP_5", "5"},
                      HeldName{"tab", "Tab", "space"}, HeldName{"backspace", "BackSpace", "delete"},
                      HeldName{"f1", "F1", "f12"}, HeldName{"f12", "F12", "f1"},
                      HeldName{"escape", "Escape", "`"}, HeldName{"kpenter", "KP_Enter", "return"},
                      HeldName{"pageup", "Prior", "pagedown"}, HeldName{"`", "grave", "escape"},
                      // not names of that list: a capital, a side-less modifier
                      HeldName{"w", "w", "W"}, HeldName{"lshift", "Shift_L", "shift"}),
    caseName);

// Names that no key carries read as unheld whatever is down.
TEST_F(InputHandlerTest, NamesNoKeyCarriesAreNeverHeld)
{
    const std::size_t handle = nativeHandle(Engine::window);
    input.capture();
    xevents::keyDown(handle, "Shift_L");
    xevents::keyDown(handle, "w");
    EXPECT_TRUE(
        captureUntil(input, [&] { return input.isKeyDown("w") && input.isKeyDown("lshift"); }));
    for (const char* name : {"W", "shift", "", "f16", "mode", "nosuch"})
        EXPECT_FALSE(input.isKeyDown(name)) << '"' << name << "\" reads as held";
    xevents::keyUp(handle, "w");
    xevents::keyUp(handle, "Shift_L");
    EXPECT_TRUE(
        captureUntil(input, [&] { return !input.isKeyDown("w") && !input.isKeyDown("lshift"); }));
}
