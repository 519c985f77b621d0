#include "input/InputHandler.h"
#include "EngineEnvironment.h"
#include "console/DebugConsole.h"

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
