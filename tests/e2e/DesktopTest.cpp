#include "Harness.h"

#include <gtest/gtest.h>

// The program shares the keyboard with the rest of the desktop: it hears the
// keys sent to its window and no others, and it holds no grab that would
// keep them from anyone else.

TEST(Desktop, AnotherProgramCanTakeTheKeyboardWhileItRuns)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    ASSERT_TRUE(s.app.openConsole(s.window)) << "the keyboard was never bound";
    EXPECT_TRUE(keyboardCanBeGrabbed()) << "the program holds the keyboard";
}

TEST(Desktop, KeysGoToTheFocusedWindowOnly)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    ASSERT_TRUE(s.app.openConsole(s.window));

    OtherWindow other;
    s.app.focus(other.id());
    s.run("print('typed' .. '-elsewhere')");
    for (int i = 0; i < 100 && other.keyPresses() < 20; ++i)
        s.app.waitExit(Seconds(0.1));
    EXPECT_GE(other.keyPresses(), 20) << "the focused window did not get the keys";

    s.app.focus(s.window);
    s.run("print('typed' .. '-here')");
    ASSERT_TRUE(s.waitForOutput("typed-here")) << "keys sent to the render window were lost";
    EXPECT_EQ(s.app.stdoutText().find("typed-elsewhere"), std::string::npos)
        << "keys sent to another window reached the console";
}

// Under a window manager its own keys work on the render window too.
TEST(WindowManager, AltF4EndsTheProgramWithStatusZero)
{
    WindowManager manager;
    ASSERT_TRUE(manager.running()) << "openbox did not start";
    Program app;
    app.start();
    const unsigned long window = app.acceptAndWaitForScene();
    ASSERT_NE(window, 0u) << app.stderrText();
    ASSERT_TRUE(app.openConsole(window)) << "the keyboard was never bound";
    app.keys("alt+F4");
    EXPECT_EQ(app.waitExit(), 0);
    EXPECT_NE(readFile(app.dir() + "/Ogre.log").find("OGRE Shutdown"), std::string::npos);
}
