#include "input/InputHandler.h"
#include "EngineEnvironment.h"
#include "console/DebugConsole.h"

#include <OgreRoot.h>
#include <gtest/gtest.h>

namespace
{
class InputHandlerTest : public ::testing::Test
{
protected:
    bool press(OIS::KeyCode code, unsigned text)
    {
        return input.keyPressed(OIS::KeyEvent(nullptr, code, text));
    }

    DebugConsole console;
    InputHandler input{Engine::window, &console};
};
} // namespace

TEST_F(InputHandlerTest, GraveTogglesTheConsoleAndNeverReachesTheLine)
{
    EXPECT_FALSE(console.isVisible());
    EXPECT_TRUE(press(OIS::KC_GRAVE, '`'));
    EXPECT_TRUE(console.isVisible());
    press(OIS::KC_A, 'a');
    EXPECT_TRUE(press(OIS::KC_GRAVE, '`'));
    EXPECT_FALSE(console.isVisible());
    EXPECT_EQ(console.line(), "a") << "neither grave press may change the line";
}

TEST_F(InputHandlerTest, KeysReachTheConsoleOnlyWhileItIsShown)
{
    for (OIS::KeyCode code : {OIS::KC_A, OIS::KC_RETURN, OIS::KC_ESCAPE, OIS::KC_UP})
        EXPECT_TRUE(press(code, 'z'));
    EXPECT_TRUE(console.history().empty()) << "a hidden console ran a line";

    press(OIS::KC_GRAVE, '`');
    press(OIS::KC_A, 'a');
    press(OIS::KC_ESCAPE, 27); // handed over like any other key
    EXPECT_EQ(console.line(), "a\x1b");
    EXPECT_TRUE(input.keyReleased(OIS::KeyEvent(nullptr, OIS::KC_A, 'a')));
    EXPECT_EQ(console.line(), "a\x1b") << "releases do nothing";
}

TEST_F(InputHandlerTest, ReportsNoKeyHeldWithoutInput)
{
    input.capture(0.016f);
    EXPECT_FALSE(input.isKeyDown(OIS::KC_ESCAPE));
}

// Keys pile up while a frame stalls; a whole burst is handled in one go.
TEST_F(InputHandlerTest, TenThousandKeysInOneFrame)
{
    press(OIS::KC_GRAVE, '`');
    for (int i = 0; i < 10000; ++i)
    {
        if (i % 100 == 99)
            press(OIS::KC_RETURN, 13);
        else
            press(OIS::KC_A, 'a' + i % 26);
    }
    EXPECT_EQ(console.history().size(), 100u);
    EXPECT_EQ(console.history().back().size(), 99u);
    EXPECT_NO_THROW(Engine::root->renderOneFrame());
}
