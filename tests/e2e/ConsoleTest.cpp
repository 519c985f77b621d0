#include "Harness.h"

#include "console/DebugConsole.h"

#include <gtest/gtest.h>

namespace
{
int bluePanelPixels(const Shot& s)
{
    return s.count(consolePanel(s), isBlueish);
}
int redMarkerPixels(const Shot& s)
{
    return s.count(consoleMarker(s), isRed);
}

// Where the text row holds white ink: its first and last columns and rows,
// all -1 when nothing is written.
struct Ink
{
    int left = -1, right = -1, top = -1, bottom = -1;
};
Ink textInk(const Shot& s)
{
    const Rect row = consoleTextRow(s);
    Ink ink;
    for (int y = row.y0; y < std::min(row.y1, s.height); ++y)
        for (int x = row.x0; x < s.width; ++x) // a long line runs past the panel
            if (isWhiteish(s.at(x, y)))
            {
                if (ink.left < 0 || x < ink.left)
                    ink.left = x;
                if (x > ink.right)
                    ink.right = x;
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
            }
    return ink;
}
// The text once it has stopped changing: its right end past the given column
// and the same for a whole second of screenshots.
Shot waitForSteadyText(Session& s, int pastRight)
{
    int last = -1, same = 0;
    return s.app.waitForShot(s.window,
                             [&](const Shot& x)
                             {
                                 const int right = textInk(x).right;
                                 same = right == last ? same + 1 : 0;
                                 last = right;
                                 return right > pastRight && same >= 5;
                             });
}
bool consoleShown(const Shot& s)
{
    return bluePanelPixels(s) > consolePanel(s).area() * 4 / 5 &&
           redMarkerPixels(s) > consoleMarker(s).area() / 2 && textInk(s).right >= 0;
}
} // namespace

// The caption's font is monospaced, so the caption's right end moves one
// character cell per character typed, and the prompt "Lua >" spans five
// cells; the text is as tall as the console's character height allows.
TEST(Console, GraveShowsPanelMarkerAndPromptThenHidesThem)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    Shot shot = s.app.waitForShot(s.window, consoleShown);
    ASSERT_TRUE(consoleShown(shot))
        << "blue " << bluePanelPixels(shot) << ", red " << redMarkerPixels(shot)
        << ", text right end " << textInk(shot).right;
    const Rect panel = consolePanel(shot);
    EXPECT_EQ(shot.countLit({panel.x1 + 5, 0, shot.width, shot.height}), 0)
        << "nothing but the console should be drawn";
    const Ink prompt = textInk(shot);
    const int inkHeight = prompt.bottom - prompt.top + 1;
    EXPECT_GT(inkHeight, DebugConsole::kCharHeight / 2) << "the prompt is drawn too small";
    EXPECT_LE(inkHeight, DebugConsole::kCharHeight) << "the prompt is drawn too large";

    const std::string first = "createObject(\"", second = "cube.mesh\", \"box\")";
    s.app.type(first);
    const Ink afterFirst = textInk(waitForSteadyText(s, prompt.right));
    s.app.type(second);
    shot = waitForSteadyText(s, afterFirst.right);
    const Ink afterSecond = textInk(shot);
    shot.savePng(std::string(SHOT_DIR) + "/console.png");
    expectAsInDocs(shot, "console.png");

    const double step1 = afterFirst.right - prompt.right,
                 step2 = afterSecond.right - afterFirst.right;
    const double cell = (step1 + step2) / double(first.size() + second.size());
    EXPECT_NEAR(step2 / step1, double(second.size()) / double(first.size()), 0.03)
        << "the caption grew by " << step1 << " then " << step2 << " pixels for " << first.size()
        << " then " << second.size() << " characters";
    const double promptCells = (prompt.right - prompt.left + 1) / cell;
    EXPECT_GT(promptCells, 4.0) << "the prompt \"Lua >\" should span five cells of " << cell;
    EXPECT_LE(promptCells, 5.0) << "the prompt \"Lua >\" should span five cells of " << cell;

    s.app.keys("grave");
    const Shot hidden = s.app.waitForShot(s.window, allBlack);
    EXPECT_TRUE(allBlack(hidden)) << "the console stayed on screen";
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

namespace
{
// Where the text row holds ink between two columns.
Ink textInkIn(const Shot& s, int x0, int x1)
{
    const Rect row = consoleTextRow(s);
    Ink ink;
    for (int y = row.y0; y < std::min(row.y1, s.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, s.width); ++x)
            if (isWhiteish(s.at(x, y)))
            {
                if (ink.left < 0 || x < ink.left)
                    ink.left = x;
                ink.right = std::max(ink.right, x);
                if (ink.top < 0)
                    ink.top = y;
                ink.bottom = y;
            }
    return ink;
}
// Ink no higher than the lowest third of the prompt's: dots, as in "…" or
// ".", and not a letter or a dash.
bool onlyLowInk(const Shot& s, int x0, int x1, const Ink& prompt)
{
    const Ink ink = textInkIn(s, x0, x1);
    return ink.top >= 0 && ink.top >= prompt.top + (prompt.bottom - prompt.top) * 7 / 10;
}
// Ink as high as the prompt's capital L: capitals.
bool tallInk(const Shot& s, int x0, int x1, const Ink& prompt)
{
    const Ink ink = textInkIn(s, x0, x1);
    return ink.top >= 0 && ink.top <= prompt.top + (prompt.bottom - prompt.top) * 3 / 10;
}
} // namespace

// A line longer than the window has room for shows its end: the last
// characters typed sit at the window's right edge, behind the cut mark
// after the prompt. Backspace then shows the characters before them, and a
// window made narrower keeps the end in view.
TEST(Console, ALongLineShowsItsEndBehindACutMark)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    const Ink prompt = textInk(s.app.waitForShot(s.window, consoleShown));
    ASSERT_GE(prompt.right, 0);
    const std::string dashes = "-- ", capitals(97, 'W'), dots(20, '.'); // 120 characters
    s.app.type(dashes + capitals + dots);
    Shot shot = waitForSteadyText(s, 0);
    shot.savePng(std::string(SHOT_DIR) + "/long-line.png");
    const double cell = (prompt.right - prompt.left + 1) / 4.6; // "Lua >" in a monospaced font
    const Ink whole = textInk(shot);
    EXPECT_LT(whole.right, shot.width - 1) << "the caption runs past the window's edge";
    EXPECT_GT(whole.right, shot.width - 2 * cell) << "the caption stops short of the edge";
    const int end = whole.right + 1;
    EXPECT_TRUE(onlyLowInk(shot, end - int(10 * cell), end, prompt))
        << "the last characters typed, dots, are not at the right edge";
    EXPECT_TRUE(tallInk(shot, end - int(25 * cell), end - int(21 * cell), prompt))
        << "the capitals before the dots are not in view";
    const int afterPrompt = prompt.right + 2;
    EXPECT_TRUE(onlyLowInk(shot, afterPrompt, afterPrompt + int(cell), prompt))
        << "no cut mark after the prompt";

    for (int i = 0; i < 20; ++i)
        s.app.keys("BackSpace");
    shot = s.app.waitForShot(
        s.window, [&](const Shot& x)
        { return tallInk(x, textInk(x).right - int(cell), textInk(x).right + 1, prompt); });
    shot.savePng(std::string(SHOT_DIR) + "/long-line-backspaced.png");
    const Ink backspaced = textInk(shot);
    EXPECT_TRUE(tallInk(shot, backspaced.right - int(cell), backspaced.right + 1, prompt))
        << "Backspace did not bring the capitals to the edge";
    EXPECT_GT(backspaced.right, shot.width - 2 * cell);
    EXPECT_LT(backspaced.right, shot.width - 1);
    EXPECT_TRUE(onlyLowInk(shot, afterPrompt, afterPrompt + int(cell), prompt))
        << "the cut mark went";

    s.app.resize(s.window, 500, 600);
    shot = s.app.waitForShot(
        s.window, [&](const Shot& x)
        { return x.width == 500 && textInk(x).right > 400 && textInk(x).right < 499; });
    shot.savePng(std::string(SHOT_DIR) + "/long-line-narrowed.png");
    ASSERT_EQ(shot.width, 500);
    const Ink narrowed = textInk(shot);
    EXPECT_LT(narrowed.right, shot.width - 1) << "the caption runs past the narrowed window";
    EXPECT_GT(narrowed.right, shot.width - 2 * cell);
    EXPECT_TRUE(tallInk(shot, narrowed.right - int(cell), narrowed.right + 1, prompt));
}

namespace
{
// The text row's pixels alone, so that two captions can be compared.
Shot textRowOf(const Shot& s)
{
    const Rect row = consoleTextRow(s);
    Shot part;
    part.width = s.width - row.x0;
    part.height = std::min(row.y1, s.height) - row.y0;
    for (int y = row.y0; y < row.y0 + part.height; ++y)
        for (int x = row.x0; x < s.width; ++x)
            part.pixels.push_back(s.at(x, y));
    return part;
}
} // namespace

// Delete appends its character (127), which the font draws as nothing; the
// caption shows it as a mark, ^?, two cells wide, and Backspace removes it
// whole, bringing back the picture of the line before it.
TEST(Console, DeleteShowsAsAMarkThatBackspaceRemoves)
{
    if (onWindows())
        GTEST_SKIP() << "Delete types no character on Windows";
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    const Ink prompt = textInk(s.app.waitForShot(s.window, consoleShown));
    ASSERT_GE(prompt.right, 0);
    const double cell = (prompt.right - prompt.left + 1) / 4.6; // "Lua >" in a monospaced font
    s.app.type("x");
    const Shot x = waitForSteadyText(s, prompt.right + int(cell / 2));
    x.savePng(std::string(SHOT_DIR) + "/delete-before.png");
    const int xRight = textInk(x).right;

    s.app.keys("Delete");
    const Shot marked = waitForSteadyText(s, xRight + int(cell));
    marked.savePng(std::string(SHOT_DIR) + "/delete-mark.png");
    EXPECT_GT(differingPixels(textRowOf(x), textRowOf(marked)), 20) << "Delete drew nothing";
    const int markWidth = textInk(marked).right - xRight;
    EXPECT_GT(markWidth, int(1.3 * cell)) << "the mark is not two cells wide";
    EXPECT_LT(markWidth, int(2.3 * cell));
    EXPECT_TRUE(tallInk(marked, xRight + 1, xRight + int(cell) + 1, prompt))
        << "no caret at the top of the row";

    s.app.keys("BackSpace");
    const Shot back = s.app.waitForShot(s.window, [&](const Shot& shot)
                                        { return textInk(shot).right == xRight; });
    back.savePng(std::string(SHOT_DIR) + "/delete-backspaced.png");
    EXPECT_EQ(differingPixels(textRowOf(x), textRowOf(back)), 0)
        << "Backspace did not bring back the picture of the line";
    s.app.keys("BackSpace");
    s.run("print(\"delete\" .. \"-gone\")");
    EXPECT_TRUE(s.waitForOutput("delete-gone")) << "Backspace left something in the line";
}

// On a US layout `~` is Shift with the grave key: while the console is
// open it types, so `~=` can be written; grave alone still hides it.
TEST(Console, ShiftGraveTypesATildeAndGraveAloneHides)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.app.type("print(1 ");
    s.app.keys("shift+grave");
    s.run("= 2, \"not\" .. \"-equal\")");
    EXPECT_TRUE(s.waitForOutput("true\tnot-equal")) << "stdout: " << s.app.stdoutText();
    const Shot open = s.app.waitForShot(s.window, consoleShown);
    EXPECT_TRUE(consoleShown(open)) << "the console is no longer shown";

    s.app.keys("grave");
    const Shot hidden = s.app.waitForShot(s.window, allBlack);
    EXPECT_TRUE(allBlack(hidden)) << "grave alone did not hide the console";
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
    Shot shot = s.app.waitForShot(s.window,
                                  [](const Shot& x) { return x.countLitColumns(370, 430) > 1000; });
    EXPECT_GT(shot.countLitColumns(370, 430), 1000) << "the cube is not drawn at the centre";

    s.app.keys("grave");
    s.run("createObject(\"torus.mesh\", \"ring\")");
    s.run("setPosition(\"box\", 25, 12, 0)"); // the camera looks along +z: +x is on the left
    s.run("print(\"tour\" .. \"-done\")");
    ASSERT_TRUE(s.waitForOutput("tour-done"));
    s.app.keys("grave");
    const auto toured = [](const Shot& x)
    {
        return x.countLitColumns(160, 280) > 1000 && x.countLitColumns(370, 430) > 1000 &&
               x.countLitColumns(520, 640) == 0;
    };
    shot = s.app.waitForShot(s.window, toured);
    EXPECT_TRUE(toured(shot)) << "the cube should be on the left, the ring in the centre";
    shot.savePng(std::string(SHOT_DIR) + "/scene.png");
    expectAsInDocs(shot, "scene.png");

    s.app.keys("grave Up Up"); // showing clears the line; Up Up recalls the move
    s.app.keys("BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace "
               "BackSpace BackSpace");
    s.run("-25, -12, 0)"); // now setPosition("box", -25, -12, 0)
    s.app.keys("grave");
    const auto moved = [](const Shot& x)
    { return x.countLitColumns(160, 280) == 0 && x.countLitColumns(520, 640) > 1000; };
    shot = s.app.waitForShot(s.window, moved);
    shot.savePng(std::string(SHOT_DIR) + "/scene-edited.png");
    EXPECT_TRUE(moved(shot)) << "the edited line did not move the cube to the right";
}

namespace
{
// The lit pixels' bounding box; a sphere's is as wide as it is tall.
Rect litBox(const Shot& s)
{
    Rect box{s.width, s.height, 0, 0};
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (s.at(x, y) != 0)
                box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1),
                       std::max(box.y1, y + 1)};
    return box;
}
double widthOverHeight(const Rect& r)
{
    return r.x1 > r.x0 ? double(r.x1 - r.x0) / double(r.y1 - r.y0) : 0;
}
} // namespace

// A window made wider by the user (a window manager resizes it) shows the
// sphere round, as before, and as tall in proportion to the window's height:
// the camera's view follows the window, not the size it started at.
TEST(Scene, ResizedWindowKeepsTheSceneInProportion)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    ASSERT_TRUE(s.app.openConsole(s.window));
    s.run("createObject(\"sphere.mesh\", \"ball\")");
    s.app.keys("grave");
    const auto round = [](const Shot& x)
    { return std::abs(widthOverHeight(litBox(x)) - 1) < 0.05; };
    Shot shot =
        s.app.waitForShot(s.window, [&](const Shot& x) { return !consoleOpen(x) && round(x); });
    const Rect before = litBox(shot);
    ASSERT_TRUE(round(shot)) << "the sphere is " << widthOverHeight(before)
                             << " times as wide as tall";

    s.app.resize(s.window, 1000, 500);
    // The first frame drawn at the new size has the sphere in its centre.
    const auto centred = [](const Shot& x)
    {
        const Rect box = litBox(x);
        return x.width == 1000 && box.x1 > box.x0 && std::abs(box.x0 + box.x1 - x.width) <= 4 &&
               std::abs(box.y0 + box.y1 - x.height) <= 4;
    };
    shot = s.app.waitForShot(s.window, centred);
    shot.savePng(std::string(SHOT_DIR) + "/resized.png");
    ASSERT_TRUE(centred(shot)) << "no frame was drawn at the new size";
    const Rect after = litBox(shot);
    EXPECT_TRUE(round(shot)) << "the sphere is stretched " << widthOverHeight(after)
                             << " times as wide as tall";
    const double beforeShare = double(before.y1 - before.y0) / 600,
                 afterShare = double(after.y1 - after.y0) / shot.height;
    EXPECT_NEAR(afterShare, beforeShare, 0.02)
        << "the sphere's height no longer follows the window's";
}
