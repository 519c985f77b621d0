#include "Harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// The scene functions beyond createObject and setPosition, and the onFrame
// hook, used from the console of the real program.

namespace
{
// Where a cube at the origin is drawn in the 800x600 window, with room to turn.
constexpr int kX0 = 250, kY0 = 150, kX1 = 550, kY1 = 450;

// Colours that cover a good part of the region: one per face in view.
int facesIn(const Shot& s)
{
    std::map<unsigned, int> pixels;
    for (int y = kY0; y < kY1; ++y)
        for (int x = kX0; x < kX1; ++x)
            if (s.at(x, y) != 0)
                ++pixels[s.at(x, y)];
    int faces = 0;
    for (const auto& colour : pixels)
        faces += colour.second > 500;
    return faces;
}

bool sameFrame(const Shot& a, const Shot& b)
{
    return a.pixels == b.pixels;
}

// Opens the console, runs the lines, hides it again and waits for a frame
// the predicate accepts; returns the last frame seen.
Shot runThenLook(Session& s, std::initializer_list<const char*> lines,
                 const std::function<bool(const Shot&)>& pred)
{
    s.app.keys("grave");
    for (const char* line : lines)
        s.run(line);
    s.app.keys("grave");
    return s.app.waitForShot(s.window, pred);
}
} // namespace

// Seen from the camera an unturned cube shows one face; turned by 45
// degrees it shows two.
TEST(Scripting, CubeTurnedBy45DegreesShowsTwoFaces)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    const auto oneFace = [](const Shot& x) { return facesIn(x) == 1; };
    Shot shot = runThenLook(s, {"createObject(\"cube.mesh\", \"box\")"}, oneFace);
    EXPECT_EQ(facesIn(shot), 1) << "an unturned cube shows only the face towards the camera";

    const auto twoFaces = [](const Shot& x) { return facesIn(x) == 2; };
    shot = runThenLook(s, {"setOrientation(\"box\", 45, 0, 0)"}, twoFaces);
    shot.savePng(std::string(SHOT_DIR) + "/turned-cube.png");
    EXPECT_EQ(facesIn(shot), 2) << "turned by 45 degrees the cube should show two faces";
}

// An angle that has grown for a long time, as the README's animation's
// does, turns exactly as its remainder: 10800045.5 degrees is 30,000 turns
// and 45.5, and the frame is the very frame that 45.5 gives.
TEST(Scripting, ALargeAngleTurnsExactlyAsItsRemainder)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    const auto threeFaces = [](const Shot& x) { return facesIn(x) == 3; };
    const Shot reference = runThenLook(
        s, {"createObject(\"cube.mesh\", \"box\")", "setOrientation(\"box\", 45.5, 30, 0)"},
        threeFaces);
    ASSERT_EQ(facesIn(reference), 3) << "the turned cube should show three faces";
    const Shot unturned = runThenLook(s, {"setOrientation(\"box\", 0, 0, 0)"},
                                      [](const Shot& x) { return facesIn(x) == 1; });
    ASSERT_EQ(facesIn(unturned), 1);

    const Shot large = runThenLook(s, {"setOrientation(\"box\", 10800045.5, 30, 0)"},
                                   [&](const Shot& x) { return sameFrame(x, reference); });
    large.savePng(std::string(SHOT_DIR) + "/large-angle.png");
    int differing = 0;
    for (std::size_t i = 0; i < large.pixels.size() && i < reference.pixels.size(); ++i)
        differing += large.pixels[i] != reference.pixels[i];
    EXPECT_TRUE(sameFrame(large, reference))
        << differing << " pixels differ from the frame of setOrientation(\"box\", 45.5, 30, 0)";
}

// The README's picture, from the README's lines (after its tour made the
// box and the ring).
TEST(Scripting, TurnedAndScaledScene)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("createObject(\"cube.mesh\", \"box\") createObject(\"torus.mesh\", \"ring\")");
    s.app.keys("grave");
    const auto built = [](const Shot& x)
    {
        return x.countLitColumns(100, 200) > 500 && x.countLitColumns(600, 700) > 500 &&
               facesIn(x) >= 3;
    };
    const Shot shot =
        runThenLook(s,
                    {"setPosition(\"box\", 0, 0, 0)", "setOrientation(\"box\", 30, 30, 0)",
                     "setScale(\"box\", 1.5, 0.75, 1.5)", "setPosition(\"ring\", -28, 0, 0)",
                     "setOrientation(\"ring\", 0, 60, 0)", "createObject(\"cone.mesh\", \"cone\")",
                     "setPosition(\"cone\", 28, 0, 0)", "setOrientation(\"cone\", 0, 0, 40)",
                     "setScale(\"cone\", 0.6, 1.2, 0.6)"},
                    built);
    EXPECT_TRUE(built(shot)) << "the cone, the box (three faces) and the ring are not all in view";
    shot.savePng(std::string(SHOT_DIR) + "/turned.png");
    expectAsInDocs(shot, "turned.png");
}

TEST(Scripting, DestroyObjectLeavesTheFrameBlackAndTheNameFree)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    const auto drawn = [](const Shot& x) { return x.countNonBlack() > 1000; };
    Shot shot = runThenLook(s, {"createObject(\"cube.mesh\", \"box\")"}, drawn);
    ASSERT_GT(shot.countNonBlack(), 1000) << "the cube is not drawn";

    shot = runThenLook(
        s, {"destroyObject(\"box\")", "destroyObject(\"PlayerCamNode\")"}, // the camera stays
        allBlack);
    EXPECT_TRUE(allBlack(shot)) << shot.countNonBlack() << " pixels are still lit";

    // The same name, at once.
    shot = runThenLook(s, {"createObject(\"sphere.mesh\", \"box\")"}, drawn);
    EXPECT_GT(shot.countNonBlack(), 1000) << "the name was not free again, or the camera went";
}

// Standard output holds what the lines printed and nothing else: the
// engine's log goes to Ogre.log only.
TEST(Scripting, StandardOutputHoldsExactlyWhatTheLinesPrinted)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("createObject(\"cube.mesh\", \"box\") setPosition(\"box\", 1.5, -2, 30)");
    s.run("print(getPosition(\"box\"))");
    s.run("print(getPosition(\"PlayerCamNode\"))");
    s.run("print(select(\"#\", getPosition(\"nosuch\")))");
    s.run("createObject(\"nosuch.mesh\", \"n\") error(\"boom\")");
    s.run("io.write(\"last\", \"\\n\")");
    ASSERT_TRUE(s.waitForOutput("last"));
    EXPECT_EQ(s.app.holdEscapeUntilExit(), 0); // standard output is complete once it has ended
    EXPECT_EQ(s.app.stdoutText(), "1.5\t-2\t30\n0\t0\t-100\n0\nlast\n");
    const std::string log = readFile(s.app.dir() + "/Ogre.log");
    EXPECT_NE(log.find("Mesh: Loading cube.mesh"), std::string::npos) << "the log lost lines";
    EXPECT_NE(log.find("OGRE Shutdown"), std::string::npos);
}

// The README's example: an onFrame that turns the cube; frames a few
// apart differ, and the scene keeps changing.
TEST(Scripting, OnFrameAnimatesTheScene)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("createObject(\"cube.mesh\", \"box\") angle = 0");
    s.run("function onFrame(dt) angle = angle + 90 * dt setOrientation(\"box\", angle, 30, 0) "
          "end");
    s.run("createObject(\"sphere.mesh\", \"ball\")");
    s.run("function onFrame(dt) angle = angle + dt setPosition(\"ball\", 30 * math.sin(angle), "
          "0, 0) end");
    s.app.keys("grave");
    const Shot first =
        s.app.waitForShot(s.window, [](const Shot& x) { return x.countNonBlack() > 0; });
    ASSERT_GT(first.countNonBlack(), 0);
    const Shot later =
        s.app.waitForShot(s.window, [&](const Shot& x) { return !sameFrame(x, first); });
    EXPECT_FALSE(sameFrame(first, later)) << "the node did not move from frame to frame";
    s.app.keys("grave");
    s.run("print(\"ball-at-\" .. select(\"#\", getPosition(\"ball\")))");
    EXPECT_TRUE(s.waitForOutput("ball-at-3"));
}

// A broken onFrame is removed at its first error; the program goes on.
TEST(Scripting, OnFrameThatRaisesAnErrorIsRemoved)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("calls = 0 function onFrame() calls = calls + 1 error(\"broken\") end");
    s.run("print(\"calls-\" .. calls, onFrame)");
    EXPECT_TRUE(s.waitForOutput("calls-1\tnil")) << s.app.stdoutText();
    s.run("onFrame = 42 print(\"still-\" .. onFrame)"); // not a function: ignored, kept
    EXPECT_TRUE(s.waitForOutput("still-42")) << s.app.stdoutText();
    EXPECT_TRUE(s.app.running());
}

// An onFrame that never returns freezes the frame; Ctrl-C stops it, and
// removes it, and the program renders on.
TEST(Scripting, CtrlCStopsARunawayOnFrame)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("function onFrame() print(\"spinning\") io.stdout:flush() while true do end end");
    ASSERT_TRUE(s.waitForOutput("spinning"));
    s.app.waitExit(Seconds(0.5));
    s.app.sendSignal(SIGINT);
    s.run("print(\"after-\" .. tostring(onFrame))");
    EXPECT_TRUE(s.waitForOutput("after-nil")) << "the program did not come back";
    EXPECT_TRUE(s.app.running());
}

// A failing line shows nothing and writes nothing; lastError() tells the
// user what went wrong, asked as a user asks it after each step. Standard
// output holds what the questions printed and nothing else.
TEST(Scripting, LastErrorTellsWhatTheLastFailingLineOrOnFrameDid)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    writeFile(s.app.dir() + "/broken.lua", "local function explode()\n"
                                           "  error(\"boom in a file\")\n"
                                           "end\n"
                                           "explode()\n");
    struct Step
    {
        const char* line;
        std::vector<std::string> expected; // in what lastError() printed; "" alone: nothing
    };
    const Step steps[] = {
        {"x = 1", {""}}, // no error yet
        {"setPosition(\"sun\", 0, 10 0)",
         {"\t[string \"setPosition(\"sun\", 0, 10 0)\"]:1: ')' expected near '0'\tline\n"}},
        {"local t = nil print(t.x)",
         {"\t[string \"local t = nil print(t.x)\"]:1: attempt to index local 't' (a nil value)\n"
          "stack traceback:\n",
          "in main chunk", "\tline\n"}},
        {"dofile(\"broken.lua\")",
         {"\tbroken.lua:2: boom in a file\nstack traceback:\n",
          "broken.lua:2: in function 'explode'", "broken.lua:4: in main chunk",
          "in function 'dofile'", "\tline\n"}},
        {"y = 2", {"\tbroken.lua:2: boom in a file\n"}}, // a good line keeps the last error
        {"function onFrame() error(\"broken frame\") end",
         {"broken frame\nstack traceback:\n", "\tonFrame\n"}},
    };
    const std::string question = "print(\"@@\", lastError())";
    s.app.keys("grave");
    int asked = 0;
    for (const Step& step : steps)
    {
        s.run(step.line);
        s.run(question);
        ASSERT_TRUE(s.waitForOutput("@@", ++asked)) << "after " << step.line;
    }
    s.run("print(\"@@\" .. tostring(onFrame))");
    ASSERT_TRUE(s.waitForOutput("@@nil")) << "the broken onFrame was not removed";

    // What each question printed: the text after its "@@" up to the next.
    const std::string out = s.app.stdoutText();
    std::vector<std::string> answers;
    for (auto at = out.find("@@"); at != std::string::npos;)
    {
        const auto next = out.find("@@", at + 2);
        answers.push_back(out.substr(at + 2, next == std::string::npos ? next : next - at - 2));
        at = next;
    }
    ASSERT_EQ(out.find("@@"), 0u) << "something else was written first:\n" << out;
    ASSERT_EQ(answers.size(), std::size(steps) + 1) << out;
    for (std::size_t i = 0; i < std::size(steps); ++i)
    {
        if (steps[i].expected == std::vector<std::string>{""})
        {
            EXPECT_EQ(answers[i], "\n") << "after " << steps[i].line;
        }
        for (const std::string& part : steps[i].expected)
            EXPECT_NE(answers[i].find(part), std::string::npos)
                << "after " << steps[i].line << ", \"" << part << "\" is not in\n"
                << answers[i];
    }
}

// A scene call that does nothing says why when asked: a typo'd node name in
// a line and in onFrame, an unknown mesh, and a refusal inside a file run
// with dofile, which names the file and its line.
TEST(Scripting, LastErrorTellsWhyASceneCallDidNothing)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    writeFile(s.app.dir() + "/scene.lua", "createObject(\"cube.mesh\", \"planet\")\n"
                                          "setPosition(\"pivto1\", 1, 2, 3)\n");
    s.app.keys("grave");
    s.run("createObject(\"sphere.mesh\", \"pivot1\")");
    s.run("setPosition(\"pivto1\", 0, 10, 0)");
    s.run("print(\"@1\", lastError())");
    ASSERT_TRUE(s.waitForOutput("@1"));
    s.run("createObject(\"cube\", \"q\")");
    s.run("print(\"@2\", lastError())");
    ASSERT_TRUE(s.waitForOutput("@2"));
    s.run("function onFrame(dt) setPosition(\"pivto1\", dt, 0, 0) end");
    s.app.waitExit(Seconds(0.3)); // a few frames
    s.run("onFrame = nil print(\"@3\", lastError())");
    ASSERT_TRUE(s.waitForOutput("@3"));
    s.run("dofile(\"scene.lua\")");
    s.run("print(\"@4\", getPosition(\"planet\")) print(\"@5\", lastError())");
    ASSERT_TRUE(s.waitForOutput("@5"));
    std::string out = s.app.stdoutText();
    out.erase(std::remove(out.begin(), out.end(), '\r'),
              out.end()); // Windows ends lines with CR LF
    for (const char* expected :
         {"@1\t[string \"setPosition(\"pivto1\", 0, 10, 0)\"]:1: setPosition: no node named "
          "\"pivto1\"\tline\n",
          "@2\t[string \"createObject(\"cube\", \"q\")\"]:1: createObject: no mesh \"cube\" "
          "(cone.mesh, cube.mesh, cylinder.mesh, plane.mesh, sphere.mesh, torus.mesh)\tline\n",
          "@3\t[string \"function onFrame(dt) setPosition(\"pivto1\", dt...\"]:1: "
          "setPosition: no node named \"pivto1\"\tonFrame\n",
          "@4\t0\t0\t0\n@5\tscene.lua:2: setPosition: no node named \"pivto1\"\tline\n"})
        EXPECT_NE(out.find(expected), std::string::npos) << "no\n" << expected << "in\n" << out;
}

namespace
{
// The README's solar system, line by line.
const char* const kSolarSystem[] = {
    "onFrame = nil",
    "for _, n in ipairs(objects()) do destroyObject(n) end",
    "setBackground(0.05, 0.05, 0.15)",
    "createObject(\"sphere.mesh\", \"sun\")",
    "setColour(\"sun\", 1, 0.8, 0.2)",
    "createObject(\"sphere.mesh\", \"planet\")",
    "setColour(\"planet\", 0.2, 0.5, 1)",
    "setParent(\"planet\", \"sun\")",
    "setPosition(\"planet\", 35, 0, 0)",
    "setScale(\"planet\", 0.5, 0.5, 0.5)",
    "createObject(\"cube.mesh\", \"moon\")",
    "setParent(\"moon\", \"planet\")",
    "setPosition(\"moon\", 0, 0, -30)",
    "setScale(\"moon\", 0.4, 0.4, 0.4)",
    "setPosition(\"PlayerCamNode\", 0, 60, -90)",
    "lookAt(\"PlayerCamNode\", 0, 0, 0)",
};

constexpr unsigned kNight = 0x0d0d26; // setBackground(0.05, 0.05, 0.15)

// The sun's colour (1, 0.8, 0.2) and the planet's (0.2, 0.5, 1), at any
// brightness the key light gives them.
bool sunny(unsigned p)
{
    const int r = int(p >> 16), g = int(p >> 8 & 255), b = int(p & 255);
    return r > 40 && std::abs(g - r * 0.8) < 4 && std::abs(b - r * 0.2) < 4;
}

bool planetBlue(unsigned p)
{
    const int r = int(p >> 16), g = int(p >> 8 & 255), b = int(p & 255);
    return b > 40 && std::abs(g - b * 0.5) < 4 && std::abs(r - b * 0.2) < 4;
}

struct Spread
{
    int count = 0, x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1, brightest = 0, darkest = 255;
};

Spread spreadOf(const Shot& s, bool (*pred)(unsigned))
{
    Spread spread;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (pred(s.at(x, y)))
            {
                ++spread.count;
                spread.x0 = std::min(spread.x0, x), spread.x1 = std::max(spread.x1, x);
                spread.y0 = std::min(spread.y0, y), spread.y1 = std::max(spread.y1, y);
                const int red = int(s.at(x, y) >> 16);
                spread.brightest = std::max(spread.brightest, red);
                spread.darkest = std::min(spread.darkest, red);
            }
    return spread;
}
} // namespace

// The README's tour, from a scene the earlier steps left: the reset leaves
// only the camera, and then the coloured sun sits in the middle of the
// view the camera was aimed at, shaded, the planet beside it, the night
// behind them; turning the sun carries the planet round.
TEST(Scripting, SolarSystemTour)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("createObject(\"cube.mesh\", \"box\") setPosition(\"box\", 0, 30, 0)");
    s.run("angle = 0 function onFrame(dt) angle = angle + 90 * dt setOrientation(\"box\", angle, "
          "30, 0) end");
    for (const char* line : kSolarSystem)
        s.run(line);
    const auto built = [](const Shot& x)
    { return x.width > 0 && x.at(2, 2) == kNight && spreadOf(x, planetBlue).count > 100; };
    const Shot shot = s.showAfter("print(\"solar-\" .. table.concat(objects(), \",\"))",
                                  "solar-PlayerCamNode,moon,planet,sun", built);
    ASSERT_TRUE(built(shot)) << "no night sky or no planet";
    shot.savePng(std::string(SHOT_DIR) + "/solar.png");
    expectAsInDocs(shot, "solar.png");

    const Spread sun = spreadOf(shot, sunny), planet = spreadOf(shot, planetBlue);
    ASSERT_GT(sun.count, 2000) << "the sun is not drawn in its colour";
    EXPECT_NEAR((sun.x0 + sun.x1) / 2, shot.width / 2, 4) << "lookAt did not centre the sun";
    EXPECT_NEAR((sun.y0 + sun.y1) / 2, shot.height / 2, 4) << "lookAt did not centre the sun";
    EXPECT_GT(sun.brightest - sun.darkest, 80) << "the sun shows no form";
    EXPECT_LT(planet.x1, sun.x0) << "the planet (+x) is not left of the sun";
    EXPECT_GT(shot.count(0, 0, shot.width, shot.height, [](unsigned p) { return p == kNight; }),
              shot.width * shot.height / 2);

    // Turning only the sun moves the planet hung on it.
    s.app.keys("grave");
    s.run("setOrientation(\"sun\", 90, 0, 0)");
    s.app.keys("grave");
    const auto moved = [&](const Shot& x)
    {
        const Spread p = spreadOf(x, planetBlue);
        return p.count > 100 && p.x0 > planet.x1;
    };
    const Shot turned = s.app.waitForShot(s.window, moved);
    EXPECT_TRUE(moved(turned)) << "the planet did not go round with the sun";
}

// What the reading functions print, and setMaterial on screen.
TEST(Scripting, ReadBackAndMaterials)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("createObject(\"cube.mesh\", \"box\") setOrientation(\"box\", 30, -20, 10)");
    s.run("createObject(\"cube.mesh\", \"lid\") setParent(\"lid\", \"box\") "
          "setScale(\"lid\", 2, 0.5, 1)");
    s.run("print(string.format(\"%.3f %.3f %.3f\", getOrientation(\"box\")))");
    s.run("print(getScale(\"lid\"))");
    s.run("print(getParent(\"lid\"), select(\"#\", getParent(\"box\")), #objects())");
    s.run("destroyObject(\"lid\") setOrientation(\"box\", 0, 0, 0)");
    const Shot red =
        s.showAfter("setMaterial(\"box\", \"MyRed\") print(\"painted\")", "painted",
                    [](const Shot& x) { return x.count(300, 250, 500, 350, isRed) > 10000; });
    EXPECT_GT(red.count(300, 250, 500, 350, isRed), 10000) << "the cube is not drawn MyRed";
    EXPECT_EQ(s.app.holdEscapeUntilExit(), 0); // standard output is complete once it has ended
    EXPECT_EQ(s.app.stdoutText(), "30.000 -20.000 10.000\n2\t0.5\t1\nbox\t0\t3\npainted\n");
}

// setVisible on a batched cube and on a group: each hidden is gone from the
// frame, and shown again the frame is the one from before, pixel for pixel
// (drawn once, where it was). isVisible says what was done.
TEST(Scripting, SetVisibleHidesAndShowsABatchedCubeAndAGroup)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    // +x is the screen's left: the cube left, the group's sphere and cone right.
    const auto left = [](const Shot& x) { return x.countLitColumns(100, 250); };
    const auto right = [](const Shot& x) { return x.countLitColumns(550, 700); };
    const Shot both = runThenLook(
        s,
        {"createObject(\"cube.mesh\", \"box\") setPosition(\"box\", 28, 0, 0)",
         "createGroup(\"g\") setPosition(\"g\", -28, 0, 0) createObject(\"sphere.mesh\", \"ball\")"
         " setParent(\"ball\", \"g\") setPosition(\"ball\", 0, 10, 0)",
         "createObject(\"cone.mesh\", \"cone\") setParent(\"cone\", \"g\")"
         " setPosition(\"cone\", 0, -12, 0) setScale(\"cone\", 0.5, 0.5, 0.5)"},
        [&](const Shot& x) { return left(x) > 2000 && right(x) > 2000; });
    ASSERT_GT(left(both), 2000) << "the cube is not drawn";
    ASSERT_GT(right(both), 2000) << "the group's objects are not drawn";
    both.savePng(std::string(SHOT_DIR) + "/visible-both.png");

    const Shot noBox =
        runThenLook(s, {"setVisible(\"box\", false)"}, [&](const Shot& x) { return left(x) == 0; });
    EXPECT_EQ(left(noBox), 0) << "the hidden cube is still drawn";
    EXPECT_EQ(right(noBox), right(both));

    const Shot none = runThenLook(s, {"setVisible(\"g\", false)"}, allBlack);
    EXPECT_TRUE(allBlack(none)) << none.countNonBlack() << " pixels lit with everything hidden";
    none.savePng(std::string(SHOT_DIR) + "/visible-none.png");

    s.app.keys("grave");
    s.run("print(isVisible(\"box\"), isVisible(\"g\"), isVisible(\"ball\"), #objects())");
    EXPECT_TRUE(s.waitForOutput("false\tfalse\tfalse\t5")) << s.app.stdoutText();
    s.app.keys("grave");
    const Shot again = runThenLook(s, {"setVisible(\"g\", true) setVisible(\"box\", true)"},
                                   [&](const Shot& x) { return x.pixels == both.pixels; });
    again.savePng(std::string(SHOT_DIR) + "/visible-again.png");
    EXPECT_EQ(differingPixels(again, both), 0) << "shown again, the scene is not as it was";
    EXPECT_EQ(s.app.holdEscapeUntilExit(), 0);
}
