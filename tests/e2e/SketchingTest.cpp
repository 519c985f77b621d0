#include "CaseTable.h"
#include "EndsWith.h"
#include "Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Groups as pivots, keys held while the scene runs, the frame rate, and the
// floor and rod meshes, from the console of the real program.

namespace
{
// The lit pixels' bounding box and how many there are.
struct Blob
{
    Rect box{0, 0, 0, 0};
    int lit = 0;
    double centreX = 0;

    double fill() const { return box.area() > 0 ? double(lit) / box.area() : 0; }
};

Blob litBlob(const Shot& s)
{
    Blob b;
    b.box = {s.width, s.height, 0, 0};
    double sumX = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (isLit(s.at(x, y)))
            {
                ++b.lit;
                sumX += x;
                b.box = {std::min(b.box.x0, x), std::min(b.box.y0, y), std::max(b.box.x1, x + 1),
                         std::max(b.box.y1, y + 1)};
            }
    if (b.lit == 0)
        b.box = {0, 0, 0, 0};
    else
        b.centreX = sumX / b.lit;
    return b;
}

// Colours that each cover more than this many pixels.
int coloursCovering(const Shot& s, int atLeast)
{
    std::map<unsigned, int> pixels;
    for (unsigned p : s.pixels)
        if (p != 0)
            ++pixels[p];
    int colours = 0;
    for (const auto& colour : pixels)
        colours += colour.second > atLeast;
    return colours;
}

void pause(double seconds)
{
    std::this_thread::sleep_for(Seconds(seconds));
}

// The value printed after "label " on a line of its own, as text.
std::string printed(const std::string& out, const std::string& label)
{
    const auto at = out.rfind(label + "\t");
    if (at == std::string::npos)
        return "";
    const auto start = at + label.size() + 1;
    return out.substr(start, out.find('\n', start) - start);
}
} // namespace

// A group is a pivot: the child hung on it swings round when it turns, and
// goes with it when it is destroyed. Its name then is free again.
TEST(Sketching, AGroupIsAPivotThatTakesItsChildrenWithIt)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("createGroup(\"pivot\") createObject(\"cube.mesh\", \"arm\")");
    s.run("setParent(\"arm\", \"pivot\") setPosition(\"arm\", 30, 0, 0)");
    s.app.keys("grave");
    // +x is the screen's left, as the camera looks along +z.
    const auto onLeft = [](const Shot& x)
    { return x.countLitColumns(0, 400) > 2000 && x.countLitColumns(400, 800) == 0; };
    Shot shot = s.app.waitForShot(s.window, onLeft);
    EXPECT_TRUE(onLeft(shot)) << "the arm is not drawn left of the centre";

    s.app.keys("grave");
    s.run("setOrientation(\"pivot\", 180, 0, 0)");
    s.app.keys("grave");
    const auto onRight = [](const Shot& x)
    { return x.countLitColumns(400, 800) > 2000 && x.countLitColumns(0, 400) == 0; };
    shot = s.app.waitForShot(s.window, onRight);
    shot.savePng(std::string(SHOT_DIR) + "/group-pivot.png");
    EXPECT_TRUE(onRight(shot)) << "turning the group did not swing the arm round it";

    s.app.keys("grave");
    s.run("destroyObject(\"pivot\")");
    s.run("print(\"left\", #objects(), select(\"#\", getPosition(\"arm\")))");
    EXPECT_TRUE(s.waitForOutput("left\t1\t0")) << s.app.stdoutText();
    s.run("createGroup(\"pivot\") print(\"again\", getPosition(\"pivot\"))");
    EXPECT_TRUE(s.waitForOutput("again\t0\t0\t0")) << s.app.stdoutText();
    s.app.keys("grave");
    shot = s.app.waitForShot(s.window, allBlack);
    EXPECT_TRUE(allBlack(shot)) << "the arm stayed after its group went";
}

// keyDown("w") is true frame after frame while W is held with the console
// hidden, and false once it is let go; with the console shown keys count
// too. frameRate() tells the frames of the last second.
TEST(Sketching, KeyDownFollowsTheHeldKeyAndFrameRateCountsFrames)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    // Counts the frames that saw the key and the changes between held and
    // not; stops itself once the key went down and up again. No W in the
    // lines typed after this one: typing it would count.
    s.run("changes, held, last = 0, 0, false function onFrame() local d = keyDown(\"w\") "
          "if d then held = held + 1 end if d ~= last then changes = changes + 1 last = d end "
          "if changes == 2 then onFrame = nil end end");
    s.app.keys("grave");
    pause(0.5);
    s.app.keyDown("w");
    pause(1.0);
    s.app.keyUp("w");
    pause(0.5);
    s.app.keys("grave");
    s.run("print(\"seen\", changes, held, onFrame)");
    ASSERT_TRUE(s.waitForOutput("seen\t")) << s.app.stdoutText();
    std::istringstream seen(printed(s.app.stdoutText(), "seen"));
    int changes = 0, held = 0;
    std::string hook;
    seen >> changes >> held >> hook;
    EXPECT_EQ(changes, 2) << "keyDown(\"w\") should go true once and false once";
    EXPECT_GE(held, 5) << "a second held should be true in frame after frame";
    EXPECT_EQ(hook, "nil") << "W was not seen let go";

    // With the console shown (F5 types nothing).
    s.run("function onFrame() if keyDown(\"f5\", \"nosuch\") then f5 = true end end");
    s.app.keyDown("F5");
    pause(0.5);
    s.app.keyUp("F5");
    s.run("onFrame = nil print(\"shown\", f5, keyDown(\"f5\"), keyDown(\"nosuch\"))");
    EXPECT_TRUE(s.waitForOutput("shown\ttrue\tfalse\tfalse")) << s.app.stdoutText();

    // Taken once a whole second without keys has passed (the engine counts
    // each second from its own start), so that the frames of typing, on a
    // platform where keys end the wait, are not counted.
    s.run("t = 0 function onFrame(dt) t = t + dt if t > 2.5 and not rate then rate = frameRate() "
          "end end");
    s.app.keys("grave");
    pause(3.5);
    s.app.keys("grave");
    s.run("print(\"rate\", rate)");
    ASSERT_TRUE(s.waitForOutput("rate\t")) << s.app.stdoutText();
    const double rate = std::atof(printed(s.app.stdoutText(), "rate").c_str());
    EXPECT_GE(rate, 5);
    EXPECT_LE(rate, 75) << "frames are not paced to the display";
}

// time() moves with the clock on the wall, frameCount() with the frames
// drawn (0 in LUA_INIT and the first onFrame), and windowSize() with the
// window, resized as a window manager does.
TEST(Sketching, TimeFrameCountAndWindowSizeMoveAsTheClockAndTheWindowDo)
{
    const Variable init("LUA_INIT_5_2", "atInit = frameCount() function onFrame() "
                                        "if not first then first = frameCount() end end");
    Session s;
    ASSERT_NE(s.window, 0u);
    const auto numbers = [&](const std::string& label)
    {
        EXPECT_TRUE(s.waitForOutput(label + "\t")) << s.app.stdoutText();
        std::istringstream line(printed(s.app.stdoutText(), label));
        std::vector<double> got;
        for (double v; line >> v;)
            got.push_back(v);
        return got;
    };
    s.app.keys("grave");
    s.run("print(\"start\", atInit, first, windowSize())");
    EXPECT_EQ(numbers("start"), (std::vector<double>{0, 0, 800, 600}));

    // The program waits idle meanwhile, so the processor's time would not
    // move with the wall's; an onFrame keeps frames coming at the display's
    // pace.
    s.run("function onFrame() end print(\"one\", time(), frameCount())");
    const std::vector<double> one = numbers("one");
    const auto since = std::chrono::steady_clock::now();
    pause(2.0);
    s.run("print(\"two\", time(), frameCount())");
    const std::vector<double> two = numbers("two");
    const double wall = Seconds(std::chrono::steady_clock::now() - since).count();
    ASSERT_EQ(one.size(), 2u);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_GT(one[0], 0);
    EXPECT_NEAR(two[0] - one[0], wall, 0.6) << "time() did not move as the wall clock did";
    const double frames = two[1] - one[1];
    EXPECT_GE(frames, 5 * (two[0] - one[0])) << "frameCount() did not count the frames drawn";
    EXPECT_LE(frames, 80 * (two[0] - one[0])) << "frameCount() counts more than were drawn";

    s.app.resize(s.window, 640, 400);
    const Shot resized = s.app.waitForShot(s.window, [](const Shot& x)
                                           { return x.width == 640 && x.height == 400; });
    ASSERT_EQ(resized.width, 640) << "the window was not resized";
    s.run("print(\"size\", windowSize())");
    EXPECT_EQ(numbers("size"), (std::vector<double>{640, 400}));
}

// Each name that is no key and each value that is no button is refused
// from onFrame, with its reason in lastError() and a yellow row in the
// panel; the call counts it as nothing held.
struct UnknownNameCase
{
    const char* chunk;   // an expression of keyDown or mouseDown
    const char* message; // the refusal's end, before "\tonFrame"
};

using UnknownNames = CaseTable<::testing::Test, UnknownNameCase>;

const UnknownNameCase kUnknownNames[] = {
    {"keyDown(\"Left\")", "keyDown: no key \"Left\"; did you mean \"left\"?"},
    {"keyDown(\"shift\")", "keyDown: no key \"shift\"; did you mean \"rshift\" or \"lshift\"?"},
    {"keyDown(\"space\", \"Return\")", "keyDown: no key \"Return\"; did you mean \"return\"?"},
    {"mouseDown(\"left\")",
     "mouseDown: no button \"left\"; buttons are 1 (left), 2 (right), 3 (middle)"},
    {"mouseDown(4)", "mouseDown: no button 4; buttons are 1 (left), 2 (right), 3 (middle)"},
    {"mouseDown(1.5)", "mouseDown: no button 1.5; buttons are 1 (left), 2 (right), 3 (middle)"},
};

TEST_P(UnknownNames, AreRefusedWithAReason)
{
    const UnknownNameCase& c = GetParam();
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run(std::string("showOutput(true) function onFrame() held = ") + c.chunk + " end");
    s.app.keys("grave");
    // The panel's lower rows: the refusal's yellow.
    const auto yellowRow = [](const Shot& x)
    {
        return x.count(0, x.height * 3 / 4, x.width, x.height,
                       [](unsigned p)
                       {
                           const unsigned r = p >> 16, g = p >> 8 & 255, b = p & 255;
                           return r > 180 && g > 140 && g < 230 && b < 90;
                       }) > 40;
    };
    const Shot shot = s.app.waitForShot(s.window, yellowRow);
    std::string picture = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(picture.begin(), picture.end(), '/', '-');
    shot.savePng(std::string(SHOT_DIR) + "/" + picture + ".png");
    EXPECT_TRUE(yellowRow(shot)) << "no refusal row in the panel";
    s.app.keys("grave");
    s.run("print(\"why\", held, lastError())");
    ASSERT_TRUE(s.waitForOutput("why\t")) << s.app.stdoutText();
    std::string why = printed(s.app.stdoutText(), "why");
    if (!why.empty() && why.back() == '\r')
        why.pop_back();
    const std::string tail = std::string(c.message) + "\tonFrame";
    EXPECT_EQ(why.rfind("false\t[string \"showOutput(true) function", 0), 0u) << why;
    EXPECT_TRUE(endsWith(why, tail));
}

INSTANTIATE_TEST_SUITE_P(Sketching, UnknownNames, ::testing::ValuesIn(kUnknownNames), caseName);

// The plane is a floor seen from above, in a checker of two shades, and
// nothing from below; the cylinder, seen from its side, fills its outline
// as a sphere or a cone does not.
TEST(Sketching, ThePlaneAndTheCylinderAreDrawn)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("createObject(\"cylinder.mesh\", \"rod\")");
    s.app.keys("grave");
    const auto rod = [](const Shot& x) { return litBlob(x).lit > 3000; };
    Shot shot = s.app.waitForShot(s.window, rod);
    shot.savePng(std::string(SHOT_DIR) + "/cylinder.png");
    const Blob blob = litBlob(shot);
    EXPECT_GT(blob.fill(), 0.95) << "the cylinder's side should fill its outline";
    const double aspect = double(blob.box.x1 - blob.box.x0) / (blob.box.y1 - blob.box.y0);
    EXPECT_NEAR(aspect, 1.0, 0.15) << "radius 10 and height 20 should look as wide as high";

    s.app.keys("grave");
    s.run("destroyObject(\"rod\") createObject(\"plane.mesh\", \"floor\")");
    s.run("setPosition(\"PlayerCamNode\", 0, 80, -80) lookAt(\"PlayerCamNode\", 0, 0, 0)");
    s.app.keys("grave");
    const auto floor = [](const Shot& x) { return coloursCovering(x, 10000) >= 2; };
    shot = s.app.waitForShot(s.window, floor);
    shot.savePng(std::string(SHOT_DIR) + "/plane.png");
    EXPECT_GE(coloursCovering(shot, 10000), 2) << "the floor's checker is not drawn";
    EXPECT_GT(litBlob(shot).lit, 800 * 600 / 4);

    s.app.keys("grave");
    s.run("setPosition(\"PlayerCamNode\", 0, -80, -80) lookAt(\"PlayerCamNode\", 0, 0, 0)");
    s.app.keys("grave");
    shot = s.app.waitForShot(s.window, allBlack);
    EXPECT_TRUE(allBlack(shot)) << "the floor shows from below";
}

// The README's example steers the camera: held, A moves it left (the scene
// slides right) and W forwards (the scene grows); P held past the desktop's
// key repeat delay saves one screenshot, and a second press another.
TEST(Sketching, TheReadmesWasdExampleMovesTheCamera)
{
    const std::string readme = readFile(VELLICOR_SOURCE_DIR "/README.md");
    const auto hook = readme.find("function onFrame(dt) local x, y, z = getPosition");
    ASSERT_NE(hook, std::string::npos) << "the README has no WASD example";
    const auto blockStart = readme.rfind("```lua\n", hook) + 7;
    const auto blockEnd = readme.find("```", hook);
    std::vector<std::string> lines;
    std::istringstream block(readme.substr(blockStart, blockEnd - blockStart));
    for (std::string line; std::getline(block, line);)
        if (!line.empty())
            lines.push_back(line);
    ASSERT_GE(lines.size(), 2u);

    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("createObject(\"cube.mesh\", \"box\")");
    for (const std::string& line : lines)
        s.run(line);
    s.app.keys("grave");
    const Shot before =
        s.app.waitForShot(s.window, [](const Shot& x) { return litBlob(x).lit > 0; });
    const Blob start = litBlob(before);
    ASSERT_GT(start.lit, 0);

    s.app.keyDown("a");
    pause(0.5);
    s.app.keyUp("a");
    const auto slid = [&](const Shot& x) { return litBlob(x).centreX > start.centreX + 50; };
    Shot shot = s.app.waitForShot(s.window, slid);
    EXPECT_TRUE(slid(shot)) << "A did not move the camera left";

    const int litBefore = litBlob(shot).lit;
    s.app.keyDown("w");
    pause(0.5);
    s.app.keyUp("w");
    const auto nearer = [&](const Shot& x) { return litBlob(x).lit > litBefore * 1.3; };
    shot = s.app.waitForShot(s.window, nearer);
    shot.savePng(std::string(SHOT_DIR) + "/wasd.png");
    EXPECT_TRUE(nearer(shot)) << "W did not move the camera forwards";

    s.app.keyDown("p");
    pause(1.5);
    s.app.keyUp("p");
    pause(0.5);
    s.app.keys("p");
    s.app.keys("grave");
    s.run("print('@@' .. 'saved')");
    ASSERT_TRUE(s.waitForOutput("@@saved")) << s.app.stdoutText();
    const std::string out = s.app.stdoutText();
    EXPECT_NE(out.find("saved\tvellicor-0001.png"), std::string::npos) << out;
    EXPECT_NE(out.find("saved\tvellicor-0002.png"), std::string::npos) << out;
    EXPECT_EQ(out.find("vellicor-0003.png"), std::string::npos) << "a held P saved more than once";
    const Shot saved = Shot::loadPng(s.app.dir() + "/vellicor-0001.png");
    EXPECT_EQ(saved.width, 800);
    EXPECT_GT(litBlob(saved).lit, litBefore) << "the screenshot does not show the box";
}

// The README's grid of 100 x 100 cubes, half of them coloured (its block
// under "How many objects", read at run time and typed as one line): then
// frameRate() read at most 2 s after the line ran tells the frames of a
// second of that scene, and the window shows the grid's two colours.
TEST(Sketching, AHundredByHundredGridIsDrawnAndFrameRateReadsSoonAfter)
{
    const std::string readme = readFile(VELLICOR_SOURCE_DIR "/README.md");
    const auto part = readme.find("### How many objects");
    const auto start = readme.find("```lua\n", part);
    const auto end = readme.find("```", start + 7);
    ASSERT_NE(part, std::string::npos) << "the README has no grid";
    ASSERT_NE(end, std::string::npos);
    std::string grid = readme.substr(start + 7, end - start - 7);
    std::replace(grid.begin(), grid.end(), '\n', ' ');
    ASSERT_NE(grid.find("9999"), std::string::npos) << grid;

    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    // The seconds count from the first frame after the line's: that frame's
    // time holds the building of the grid.
    s.run(grid + " t=nil function onFrame(dt) t=t and t+dt or 0 if t>=1.5 then onFrame=nil "
                 "print('grid', #objects(), frameRate(), t) end end");
    s.app.keys("grave");
    ASSERT_TRUE(s.waitForOutput("grid\t")) << s.app.stdoutText();
    std::istringstream seen(printed(s.app.stdoutText(), "grid"));
    int count = 0;
    double rate = 0, after = 0;
    seen >> count >> rate >> after;
    EXPECT_EQ(count, 10001) << "the cubes and the camera's node";
    EXPECT_LE(after, 2.0) << "frameRate() was read " << after << " s after the grid";
    EXPECT_GE(rate, 5) << "the grid draws at " << rate << " frames a second";
    std::cout << "frameRate() of the 100 x 100 grid: " << rate << "\n";
    const Shot shot =
        s.app.waitForShot(s.window, [](const Shot& x) { return x.countNonBlack() > 0; });
    // setColour(n, 1, 0.5, 0) lit, beside the cube's own yellow face
    // (0.95, 0.85, 0.10) that the others show the camera.
    auto isOrange = [](unsigned p)
    {
        const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
        return r > 150 && g > 60 && g < 150 && b < 40;
    };
    auto isYellow = [](unsigned p)
    {
        const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
        return r > 200 && g > 180 && b < 60;
    };
    const int orange = shot.count({0, 0, shot.width, shot.height}, isOrange);
    const int yellow = shot.count({0, 0, shot.width, shot.height}, isYellow);
    EXPECT_GT(orange, shot.width * shot.height / 40)
        << "the coloured half of the grid is not drawn";
    EXPECT_GT(yellow, shot.width * shot.height / 40)
        << "the cubes in their own colours are not drawn";
}
