#include "Harness.h"

#include <gtest/gtest.h>

// The console panel covers (80, 60)-(480, 360) of the 800x600 window, with
// the red marker in its top-left 40x30 corner and the prompt along its top.
namespace
{
constexpr int kPanelX0 = 80, kPanelY0 = 60, kPanelX1 = 480, kPanelY1 = 360;

int bluePanelPixels(const Shot& s)
{
    return s.count(kPanelX0, kPanelY0, kPanelX1, kPanelY1, isBlueish);
}
int redMarkerPixels(const Shot& s)
{
    return s.count(kPanelX0, kPanelY0, kPanelX0 + 40, kPanelY0 + 30, isRed);
}
int textPixels(const Shot& s)
{
    return s.count(kPanelX0 + 40, kPanelY0, kPanelX1, kPanelY0 + 30, isWhiteish);
}
bool consoleShown(const Shot& s)
{
    return bluePanelPixels(s) > 100000 && redMarkerPixels(s) > 1000 && textPixels(s) > 0;
}
bool sceneEmpty(const Shot& s)
{
    return s.width > 0 && s.countNonBlack() == 0;
}
// Lit pixels in a column band of the window; taken with the console hidden.
int litIn(const Shot& s, int x0, int x1)
{
    return s.count(x0, 0, x1, s.height, [](unsigned p) { return p != 0; });
}

} // namespace

TEST(Console, GraveShowsPanelMarkerAndPromptThenHidesThem)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    Shot shown = s.app.waitForShot(s.window, consoleShown);
    EXPECT_TRUE(consoleShown(shown)) << "blue " << bluePanelPixels(shown) << ", red "
                                     << redMarkerPixels(shown) << ", text " << textPixels(shown);
    EXPECT_EQ(shown.count(kPanelX1 + 5, 0, 800, 600, [](unsigned p) { return p != 0; }), 0)
        << "nothing but the console should be drawn";

    s.app.type("createObject(\"cube.mesh\", \"box\")");
    const int promptOnly = textPixels(shown);
    shown = s.app.waitForShot(s.window, [&](const Shot& x) { return textPixels(x) > promptOnly; });
    EXPECT_GT(textPixels(shown), promptOnly) << "typed text did not appear after the prompt";
    shown.savePng(std::string(SHOT_DIR) + "/console.png");

    s.app.keys("grave");
    const Shot hidden = s.app.waitForShot(s.window, sceneEmpty);
    EXPECT_TRUE(sceneEmpty(hidden)) << "the console stayed on screen";
}

TEST(Console, PrintReachesStandardOutputAndUpRecallsTheLine)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("print(\"hello\" .. \"-from-console\")");
    ASSERT_TRUE(s.waitForOutput("hello-from-console")) << s.app.stdoutText();
    s.app.keys("Up Return");
    EXPECT_TRUE(s.waitForOutput("hello-from-console", 2)) << "Up did not recall the line";
}

TEST(Console, FailingLinesLeaveTheProgramRunning)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    for (const char* line :
         {"error(\"boom\")", "this is not lua", "createObject(\"nosuch.mesh\", \"n\")",
          "setPosition(\"nosuch\", 1, 2, 3)", "createObject(\"cube.mesh\")", "setPosition()",
          "(nil)()"})
        s.run(line);
    s.run("print(\"still\" .. \"-alive\")");
    EXPECT_TRUE(s.waitForOutput("still-alive")) << s.app.stdoutText();
    EXPECT_TRUE(s.app.running());
}

// The README's tour: open the console, make two objects, move one; then
// recall the move, edit it and run it again.
TEST(Scene, ConsoleBuildsAndMovesObjects)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("createObject(\"cube.mesh\", \"box\")");
    s.app.keys("grave");
    Shot shot =
        s.app.waitForShot(s.window, [](const Shot& x) { return litIn(x, 370, 430) > 1000; });
    EXPECT_GT(litIn(shot, 370, 430), 1000) << "the cube is not drawn at the centre";

    s.app.keys("grave");
    s.run("createObject(\"torus.mesh\", \"ring\")");
    s.run("setPosition(\"box\", 25, 12, 0)"); // the camera looks along +z: +x is on the left
    s.run("print(\"tour\" .. \"-done\")");
    ASSERT_TRUE(s.waitForOutput("tour-done"));
    s.app.keys("grave");
    const auto toured = [](const Shot& x)
    { return litIn(x, 160, 280) > 1000 && litIn(x, 370, 430) > 1000 && litIn(x, 520, 640) == 0; };
    shot = s.app.waitForShot(s.window, toured);
    EXPECT_TRUE(toured(shot)) << "the cube should be on the left, the ring in the centre";
    shot.savePng(std::string(SHOT_DIR) + "/scene.png");

    s.app.keys("grave Up Up"); // showing clears the line; Up Up recalls the move
    s.app.keys("BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace "
               "BackSpace BackSpace");
    s.run("-25, -12, 0)"); // now setPosition("box", -25, -12, 0)
    s.app.keys("grave");
    const auto moved = [](const Shot& x)
    { return litIn(x, 160, 280) == 0 && litIn(x, 520, 640) > 1000; };
    shot = s.app.waitForShot(s.window, moved);
    shot.savePng(std::string(SHOT_DIR) + "/scene-edited.png");
    EXPECT_TRUE(moved(shot)) << "the edited line did not move the cube to the right";
}
