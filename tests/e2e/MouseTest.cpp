#include "Harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The mouse over the real program: the mouse camera, the mouse functions,
// pick and screenshot, all with real X pointer events.

namespace
{
void pause(double seconds)
{
    std::this_thread::sleep_for(Seconds(seconds));
}

void xdo(const std::string& command)
{
    shell("xdotool " + command);
}

// The pointer to window pixel (x, y).
void moveTo(unsigned long window, int x, int y)
{
    xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
        std::to_string(y));
}

// A drag as a hand makes it: press, move in small steps, let go, with the
// frames in between to see each part.
void drag(unsigned long window, int button, int x0, int y0, int x1, int y1)
{
    moveTo(window, x0, y0);
    pause(0.3);
    xdo("mousedown " + std::to_string(button));
    pause(0.3);
    constexpr int kSteps = 10;
    for (int i = 1; i <= kSteps; ++i)
    {
        moveTo(window, x0 + (x1 - x0) * i / kSteps, y0 + (y1 - y0) * i / kSteps);
        pause(0.05);
    }
    pause(0.3);
    xdo("mouseup " + std::to_string(button));
    pause(0.3);
}

// A click as a hand makes it, the button down a tenth of a second.
void click(int button)
{
    xdo("mousedown " + std::to_string(button));
    pause(0.1);
    xdo("mouseup " + std::to_string(button));
}

// Wheel notches: X buttons 4 (up) and 5 (down).
void wheel(int notches)
{
    const int button = notches > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(notches); ++i)
    {
        xdo("click " + std::to_string(button));
        pause(0.05);
    }
    pause(0.3);
}

// The numbers printed after "label\t" on the last line that has them.
std::vector<double> printedNumbers(const std::string& out, const std::string& label)
{
    std::vector<double> numbers;
    const auto at = out.rfind(label + "\t");
    if (at == std::string::npos)
        return numbers;
    std::istringstream line(
        out.substr(at + label.size() + 1, out.find('\n', at) - at - label.size() - 1));
    for (double v; line >> v;)
        numbers.push_back(v);
    return numbers;
}

// The text printed after "label\t" on the last such line, without the
// line's end (CRLF on Windows).
std::string printedText(const std::string& out, const std::string& label)
{
    const auto at = out.rfind(label + "\t");
    if (at == std::string::npos)
        return "<nothing printed>";
    const auto start = at + label.size() + 1;
    std::string text = out.substr(start, out.find('\n', start) - start);
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

// A session with the console closed, the scene's lines run from it.
struct MouseSession : Session
{
    // Runs the lines with the console open, then closes it.
    void lines(const std::vector<std::string>& lines)
    {
        app.keys("grave");
        for (const std::string& line : lines)
            run(line);
        app.keys("grave");
        pause(0.5);
    }

    // The camera's position, printed under a fresh label.
    std::vector<double> camera()
    {
        const std::string label = "cam" + std::to_string(++mPrints);
        lines({"print(\"" + label + "\", getPosition(\"PlayerCamNode\"))"});
        EXPECT_TRUE(waitForOutput(label + "\t")) << app.stdoutText();
        return printedNumbers(app.stdoutText(), label);
    }

    // What the Lua expression gives, printed under a fresh label.
    std::string value(const std::string& expression, bool consoleOpen = false)
    {
        const std::string label = "v" + std::to_string(++mPrints);
        const std::string line = "print(\"" + label + "\", " + expression + ")";
        if (consoleOpen)
            run(line);
        else
            lines({line});
        EXPECT_TRUE(waitForOutput(label + "\t")) << app.stdoutText();
        return printedText(app.stdoutText(), label);
    }

    int mPrints = 0;
};

void expectNear(const std::vector<double>& got, const std::vector<double>& want, double within,
                const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], within) << what << ", coordinate " << i;
}

// The lit pixels' mean column, or -1 for none.
double litCentreX(const Shot& s)
{
    double sum = 0;
    int lit = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (isLit(s.at(x, y)))
            {
                sum += x;
                ++lit;
            }
    return lit ? sum / lit : -1;
}

constexpr double kDegree = 3.14159265358979323846 / 180;
} // namespace

// A left drag across a quarter of the window's width turns the camera an
// eighth of a turn round the origin: the cube between it and the origin
// swings the way the pointer went, and getPosition shows where the camera
// went. A drag down raises it; reset() puts it back.
TEST(Mouse, ALeftDragOrbitsTheCameraRoundItsFocus)
{
    MouseSession s;
    ASSERT_NE(s.window, 0u);
    s.lines({"createObject(\"cube.mesh\", \"near\") setScale(\"near\", 0.3, 0.3, 0.3) "
             "setPosition(\"near\", 0, 0, -40)"});
    Shot before = s.app.waitForShot(s.window, [](const Shot& x) { return litCentreX(x) > 0; });
    const double startX = litCentreX(before);
    EXPECT_NEAR(startX, 400, 10) << "the cube should start in the middle";

    drag(s.window, 1, 300, 450, 500, 450); // 200 of 800 pixels: 45 degrees
    Shot after =
        s.app.waitForShot(s.window, [&](const Shot& x) { return litCentreX(x) > startX + 40; });
    after.savePng(std::string(SHOT_DIR) + "/mouse-orbit-cube.png");
    EXPECT_GT(litCentreX(after), startX + 40) << "dragging right did not swing the near cube right";
    expectNear(s.camera(), {100 * std::sin(45 * kDegree), 0, -100 * std::cos(45 * kDegree)}, 1.5,
               "the camera after a drag right");

    drag(s.window, 1, 400, 300, 400, 400); // 100 pixels down: 22.5 degrees up
    const std::vector<double> raised = s.camera();
    ASSERT_EQ(raised.size(), 3u);
    EXPECT_NEAR(raised[1], 100 * std::sin(22.5 * kDegree), 1.5) << "a drag down should raise it";
    EXPECT_NEAR(std::hypot(raised[0], raised[1], raised[2]), 100, 0.5) << "it left its circle";

    // Far past the pole: it stops short of looking straight down.
    drag(s.window, 1, 400, 100, 400, 590);
    drag(s.window, 1, 400, 100, 400, 590);
    const std::vector<double> top = s.camera();
    ASSERT_EQ(top.size(), 3u);
    EXPECT_LT(top[1], 100);
    EXPECT_GT(top[1], 99) << "the camera should end just short of straight above";
    EXPECT_GT(std::hypot(top[0], top[2]), 0.5) << "straight above the focus";

    s.lines({"reset()"});
    expectNear(s.camera(), {0, 0, -100}, 0.01, "after reset()");
}

// The focus is the point of the camera's last lookAt: the camera turns
// round it, and a right drag, or a left one with Shift, slides the camera
// and the focus together. The wheel moves the camera towards the focus
// and back, never through it.
TEST(Mouse, PanAndWheelMoveTheCameraAndItsFocus)
{
    MouseSession s;
    ASSERT_NE(s.window, 0u);
    s.lines({"setPosition(\"PlayerCamNode\", 50, 0, -100) lookAt(\"PlayerCamNode\", 50, 0, 0)"});
    drag(s.window, 1, 300, 450, 500, 450);
    expectNear(s.camera(), {50 + 100 * std::sin(45 * kDegree), 0, -100 * std::cos(45 * kDegree)},
               1.5, "a drag should turn the camera round the point it was aimed at");

    s.lines({"reset()"});
    // 100 pixels right: the scene at the focus follows the pointer, so the
    // camera goes the other way by 100 of the 600 pixels that show
    // 2 * 100 * tan(22.5 degrees) units.
    const double slide = 100 * 2 * 100 * std::tan(22.5 * kDegree) / 600;
    const std::string facing = s.value("getOrientation(\"PlayerCamNode\")");
    drag(s.window, 3, 300, 450, 400, 450);
    expectNear(s.camera(), {slide, 0, -100}, 1, "a right drag should slide the camera");
    EXPECT_EQ(s.value("getOrientation(\"PlayerCamNode\")"), facing) << "sliding turned it";
    s.app.keyDown("Shift_L");
    drag(s.window, 1, 400, 450, 300, 450);
    s.app.keyUp("Shift_L");
    expectNear(s.camera(), {0, 0, -100}, 1, "Shift with a left drag should slide it back");

    wheel(3);
    expectNear(s.camera(), {0, 0, -100 * std::pow(0.9, 3)}, 0.5, "three notches up come nearer");
    wheel(-3);
    expectNear(s.camera(), {0, 0, -100}, 0.5, "three notches down go back");
    wheel(60);
    const std::vector<double> nearest = s.camera();
    ASSERT_EQ(nearest.size(), 3u);
    EXPECT_LT(nearest[2], -0.4) << "the wheel took the camera to or through its focus";
    EXPECT_GT(nearest[2], -1) << "sixty notches should bring it as near as it goes";
}

// orbit(false) leaves the camera where the sketch put it; orbit(true)
// brings the mouse camera back. A camera placed in onFrame wins over the
// mouse, and a press outside the window is no drag.
TEST(Mouse, OrbitOffAndACameraPlacedInOnFrameKeepTheView)
{
    MouseSession s;
    ASSERT_NE(s.window, 0u);
    s.lines({"orbit(false)"});
    drag(s.window, 1, 300, 450, 500, 450);
    wheel(2);
    expectNear(s.camera(), {0, 0, -100}, 0.01, "with orbit(false)");
    s.lines({"orbit(true)"});
    wheel(2);
    expectNear(s.camera(), {0, 0, -81}, 0.5, "with orbit(true) again");

    s.lines({"function onFrame() setPosition(\"PlayerCamNode\", 0, 30, -100) "
             "lookAt(\"PlayerCamNode\", 0, 0, 0) end"});
    drag(s.window, 1, 300, 450, 500, 450);
    expectNear(s.camera(), {0, 30, -100}, 0.01, "the camera onFrame places");
    s.lines({"onFrame = nil reset()"});

    // Pressed on the desktop beside the window, let go inside it.
    moveTo(s.window, 1000, 700);
    pause(0.3);
    xdo("mousedown 1");
    pause(0.3);
    moveTo(s.window, 400, 450);
    pause(0.3);
    moveTo(s.window, 600, 450);
    pause(0.3);
    xdo("mouseup 1");
    pause(0.3);
    expectNear(s.camera(), {0, 0, -100}, 0.01, "after a press outside the window");
}

// reset() after orbit(false) gives the mouse camera back: the same drag
// that did nothing before it orbits the camera after it.
TEST(Mouse, ResetAfterOrbitOffOrbitsAgain)
{
    MouseSession s;
    ASSERT_NE(s.window, 0u);
    s.lines({"orbit(false)"});
    drag(s.window, 1, 300, 450, 500, 450);
    expectNear(s.camera(), {0, 0, -100}, 0.01, "a drag with orbit(false)");
    s.lines({"reset()"});
    drag(s.window, 1, 300, 450, 500, 450); // 200 of 800 pixels: 45 degrees
    expectNear(s.camera(), {100 * std::sin(45 * kDegree), 0, -100 * std::cos(45 * kDegree)}, 1.5,
               "the same drag after reset()");
}

// mouse() follows the pointer in window pixels and keeps its last place
// inside while it is outside; mouseDown names buttons as LÖVE does;
// mouseWheel gives the notches of each frame.
TEST(Mouse, MouseFunctionsFollowThePointerButtonsAndWheel)
{
    MouseSession s;
    ASSERT_NE(s.window, 0u);
    s.lines({"orbit(false)"});
    moveTo(s.window, 123, 456);
    pause(0.3);
    EXPECT_EQ(s.value("mouse()"), "123\t456");
    moveTo(s.window, 900, 700); // outside the 800 x 600 window
    pause(0.3);
    EXPECT_EQ(s.value("mouse()"), "123\t456") << "outside, the last place inside";

    moveTo(s.window, 400, 450);
    pause(0.3);
    xdo("mousedown 3"); // X's button 3 is the right one
    pause(0.3);
    EXPECT_EQ(s.value("mouseDown(2), mouseDown(1, 3), mouseDown(1, 2), mouseDown(7)"),
              "true\tfalse\ttrue\tfalse");
    xdo("mouseup 3");
    pause(0.3);
    EXPECT_EQ(s.value("mouseDown(2)"), "false");
    // A click shorter than a frame is still seen by one. (Windows' mouse is
    // read every 2 ms, which xdotool's click of a millisecond can fall
    // between; no hand clicks that fast, so there the click is a hand's.)
    s.lines({"clicks = 0 function onFrame() if mouseDown(1) then clicks = clicks + 1 end end"});
    if (onWindows())
        click(1);
    else
        xdo("click 1");
    pause(0.5);
    EXPECT_EQ(s.value("clicks > 0"), "true") << "a quick click fell between frames";

    s.lines({"turned = 0 function onFrame() turned = turned + mouseWheel() end"});
    wheel(3);
    wheel(-1);
    EXPECT_EQ(s.value("turned"), "2");
    s.lines({"onFrame = nil"});
}

// pick names the object under a window pixel, the nearest when two are;
// the background and the torus's hole pick nothing. With mouse() it is a
// click on an object.
TEST(Mouse, PickNamesTheObjectUnderAPixel)
{
    MouseSession s;
    ASSERT_NE(s.window, 0u);
    // +x is the screen's left; at the origin's depth 100 units span 724
    // pixels. The cube's middle falls at (219, 300), the ring's hole at
    // (603, 300).
    s.lines({"createObject(\"cube.mesh\", \"box\") setPosition(\"box\", 25, 0, 0)",
             "createObject(\"cube.mesh\", \"front\") setScale(\"front\", 0.2, 0.2, 0.2) "
             "setPosition(\"front\", 22, 6, -20)",
             "createObject(\"torus.mesh\", \"ring\") setPosition(\"ring\", -28, 0, 0)"});
    const Shot shot =
        s.app.waitForShot(s.window, [](const Shot& x) { return isLit(x.at(219, 330)); });
    ASSERT_TRUE(isLit(shot.at(219, 330))) << "the cube is not where the test expects it";
    ASSERT_FALSE(isLit(shot.at(603, 300))) << "the ring's hole is not where the test expects it";
    ASSERT_TRUE(isLit(shot.at(603 + 58, 300))) << "the ring is not where the test expects it";

    EXPECT_EQ(s.value("pick(219, 330)"), "box");
    EXPECT_EQ(s.value("pick(603 + 58, 300)"), "ring");
    EXPECT_EQ(s.value("select(\"#\", pick(603, 300)), select(\"#\", pick(400, 80))"), "0\t0")
        << "the ring's hole and the background should pick nothing";
    EXPECT_EQ(s.value("select(\"#\", pick(-1, 5)), select(\"#\", pick(5, 600))"), "0\t0")
        << "pixels outside the window";
    // The small cube in front of the big one.
    const int frontX = int(400 - 22 * 300 / (80 * std::tan(22.5 * kDegree)));
    const int frontY = int(300 - 6 * 300 / (80 * std::tan(22.5 * kDegree)));
    EXPECT_EQ(s.value("pick(" + std::to_string(frontX) + ", " + std::to_string(frontY) + ")"),
              "front");

    s.lines(
        {"orbit(false) function onFrame() if mouseDown(1) then picked = pick(mouse()) end end"});
    moveTo(s.window, 219, 330);
    pause(0.3);
    click(1);
    pause(0.5);
    EXPECT_EQ(s.value("picked"), "box") << "a click on the box";
}

// screenshot() writes the next frame without the console: numbered from
// the first number not in use, or at the path given; a path that cannot
// be written is refused and lastError says why.
TEST(Mouse, ScreenshotWritesTheNextFrameWithoutTheConsole)
{
    Program app([](const std::string& dir) { writeFile(dir + "/vellicor-0001.png", "kept"); });
    app.start();
    const unsigned long window = app.acceptAndWaitForScene();
    ASSERT_NE(window, 0u);
    const auto run = [&](const std::string& line)
    {
        app.type(line);
        app.keys("Return");
    };
    ASSERT_TRUE(app.openConsole(window));
    run("createObject(\"cube.mesh\", \"box\") setOrientation(\"box\", 30, 30, 0)");
    run("setBackground(0.1, 0.2, 0.3)");
    run("a = screenshot() b = screenshot() c = screenshot(\"mine.png\")");
    run("print(\"shots\", a, b, c)");
    run("print(\"refused\", screenshot(\"no/such/folder/x.png\"), lastError())");
    for (int i = 0; i < 100 && app.stdoutText().find("refused") == std::string::npos; ++i)
        pause(0.1);
    const std::string out = app.stdoutText();
    EXPECT_NE(out.find("shots\tvellicor-0002.png\tvellicor-0003.png\tmine.png"), std::string::npos)
        << out;
    EXPECT_NE(out.find("screenshot: cannot write \"no/such/folder/x.png\""), std::string::npos)
        << out;
    EXPECT_EQ(readFile(app.dir() + "/vellicor-0001.png"), "kept") << "a file in use was written";

    const Shot withConsole = app.waitForShot(window, consoleOpen);
    EXPECT_TRUE(consoleOpen(withConsole)) << "the console did not come back after the picture";
    app.keys("grave");
    const Shot frame = app.waitForShot(window, [](const Shot& x) { return !consoleOpen(x); });
    for (const char* name : {"vellicor-0002.png", "vellicor-0003.png", "mine.png"})
    {
        const Shot png = Shot::loadPng(app.dir() + "/" + name);
        ASSERT_EQ(png.width, 800) << name << " is no PNG of the window";
        ASSERT_EQ(png.height, 600) << name;
        EXPECT_FALSE(consoleOpen(png)) << "the console is in " << name;
        EXPECT_LT(differingPixels(png, frame), 800 * 600 / 200)
            << name << " is not the frame the window shows";
        const auto notBackground = [](unsigned p)
        { return std::abs(int(p >> 16) - 26) + std::abs(int(p >> 8 & 0xff) - 51) > 20; };
        EXPECT_GT(png.count({300, 200, 500, 400}, notBackground), 5000) << "no cube in " << name;
    }
    EXPECT_EQ(app.holdEscapeUntilExit(), 0);
}

// The README's picture of the mouse camera is the tour's scene after a
// drag, as screenshot() saved it.
TEST(Mouse, TheTourPictureIsADraggedViewSavedByScreenshot)
{
    MouseSession s;
    ASSERT_NE(s.window, 0u);
    s.lines({"createObject(\"cube.mesh\", \"box\")", "createObject(\"torus.mesh\", \"ring\")",
             "setPosition(\"box\", 25, 12, 0)"});
    drag(s.window, 1, 300, 450, 450, 510);
    s.app.keys("grave");
    s.run("print(\"saved\", screenshot(\"mouse-orbit.png\"))");
    ASSERT_TRUE(s.waitForOutput("saved\tmouse-orbit.png")) << s.app.stdoutText();
    s.app.keys("grave");
    const Shot frame = s.app.waitForShot(s.window, [](const Shot& x) { return !consoleOpen(x); });
    Shot png;
    for (int i = 0; i < 50 && png.width == 0; ++i, pause(0.1))
        png = Shot::loadPng(s.app.dir() + "/mouse-orbit.png");
    ASSERT_EQ(png.width, 800);
    EXPECT_LT(differingPixels(png, frame), 800 * 600 / 200) << "not the frame the window shows";
    png.savePng(std::string(SHOT_DIR) + "/mouse-orbit.png");
    expectAsInDocs(png, "mouse-orbit.png");
}
