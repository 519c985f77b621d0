#include "Harness.h"

#include "console/OutputPanel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

// The output panel (F2, showOutput), paste (Shift+Insert) and the frames'
// pace while typing, driven as a user does: real keys, a real clipboard,
// the panel's rows read from the screenshot's pixels by their colours.
namespace
{
void pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// What the program printed, lines ended as on Linux.
std::string printed(const Program& app)
{
    std::string text = app.stdoutText();
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

// The panel's area, and its lines counted from the bottom one (0), where
// the newest row is drawn.
Rect panelArea(const Shot& s)
{
    return {0, int(float(s.height) * OutputPanel::kTop) + 1, s.width, s.height};
}
Rect panelLine(const Shot& s, int fromBottom)
{
    const float top = float(s.height) * OutputPanel::kTop;
    const int lines = int(OutputPanel::linesThatFit(s.height));
    const float y0 =
        top + OutputPanel::kMargin + float(lines - 1 - fromBottom) * OutputPanel::kLineHeight;
    return {0, int(y0) + 1, s.width, int(y0 + OutputPanel::kLineHeight) - 1};
}

// The ink of each kind of row (OutputPanel.cpp's colours), at the strokes' cores.
bool outputInk(unsigned p)
{
    return isWhiteish(p);
}
bool errorInk(unsigned p)
{
    const int r = int(p >> 16), g = int(p >> 8 & 255), b = int(p & 255);
    return r > 180 && g < 110 && b < 110;
}
bool refusalInk(unsigned p)
{
    const int r = int(p >> 16), g = int(p >> 8 & 255), b = int(p & 255);
    return r > 180 && g > 140 && g < 230 && b < 90;
}
bool separatorInk(unsigned p)
{
    const int r = int(p >> 16), g = int(p >> 8 & 255), b = int(p & 255);
    return b > 180 && g > 150 && r < 140;
}
bool noticeInk(unsigned p)
{
    const int r = int(p >> 16), g = int(p >> 8 & 255), b = int(p & 255);
    return b > 200 && r > 140 && r < 230 && g > 100 && g < 190;
}

bool markerInk(unsigned p)
{
    const int r = int(p >> 16), g = int(p >> 8 & 255), b = int(p & 255);
    return g > 200 && r > 70 && r < 160 && b > 70 && b < 160;
}

// Whether the line shows no text at all.
bool lineEmpty(const Shot& s, int fromBottom)
{
    const Rect line = panelLine(s, fromBottom);
    int ink = 0;
    for (bool (*any)(unsigned) :
         {outputInk, errorInk, refusalInk, separatorInk, noticeInk, markerInk})
        ink += s.count(line, any);
    return ink < 3;
}

// Pixels that differ between two shots inside the rectangle.
int changedIn(const Shot& a, const Shot& b, const Rect& r)
{
    int changed = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            changed += a.at(x, y) != b.at(x, y);
    return changed;
}

// Whether the line holds text of that kind and of no other.
bool lineIs(const Shot& s, int fromBottom, bool (*ink)(unsigned))
{
    const Rect line = panelLine(s, fromBottom);
    int others = 0;
    for (bool (*other)(unsigned) :
         {outputInk, errorInk, refusalInk, separatorInk, noticeInk, markerInk})
        if (other != ink)
            others += s.count(line, other);
    return s.count(line, ink) > 15 && others < 3;
}

// A refusal's row of two lines at the bottom with an output row above it.
bool refusalOverOutput(const Shot& x)
{
    return lineIs(x, 0, refusalInk) && lineIs(x, 1, refusalInk) && lineIs(x, 2, outputInk);
}

std::string describe(const Shot& s, int lines)
{
    std::string out;
    for (int i = 0; i < lines; ++i)
    {
        const Rect r = panelLine(s, i);
        out += "line " + std::to_string(i) + " from the bottom: output " +
               std::to_string(s.count(r, outputInk)) + ", error " +
               std::to_string(s.count(r, errorInk)) + ", refusal " +
               std::to_string(s.count(r, refusalInk)) + ", separator " +
               std::to_string(s.count(r, separatorInk)) + ", notice " +
               std::to_string(s.count(r, noticeInk)) + ", marker " +
               std::to_string(s.count(r, markerInk)) + "\n";
    }
    return out;
}

// Presses a key with a modifier held across a frame, as Windows' keyboard
// reading needs.
void chord(Program& app, const std::string& modifier, const std::string& key)
{
    app.keyDown(modifier);
    pause(0.15);
    app.keys(key);
    pause(0.15);
    app.keyUp(modifier);
}

// Sets the X selection (Wine shares the CLIPBOARD one) to the file's text.
void setSelection(const std::string& selection, const std::string& path)
{
    ASSERT_EQ(shell("xclip -selection " + selection + " -i " + path), 0) << "xclip failed";
}

// The console open and the panel shown, the line run.
void openWith(Session& s, const std::string& line)
{
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("showOutput(true) " + line);
}
} // namespace

// Off at start; F2 shows, newest at the bottom, what lines printed, an
// error in its colour and a refusal in its own; F2 hides it again.
TEST(Output, F2ShowsPrintedRowsErrorsAndRefusalsInTheirColours)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("for i = 1, 30 do print('row ' .. i) end");
    s.run("error('boom')");
    s.run("setColour('nosuch', 1, 0, 0)");
    Shot shot =
        s.showAfter("print('@@done')", "@@done", [](const Shot& x) { return !consoleOpen(x); });
    EXPECT_NE(printed(s.app).find("row 30\n"), std::string::npos) << "print no longer writes out";
    EXPECT_EQ(shot.countLit(panelArea(shot)), 0) << "the panel shows before F2";

    s.app.keys("F2");
    // The error's row is its message and the levels of its traceback: the
    // error function and the line's chunk.
    const auto shown = [](const Shot& x)
    {
        return lineIs(x, 0, outputInk) && lineIs(x, 1, refusalInk) && lineIs(x, 2, errorInk) &&
               lineIs(x, 3, errorInk) && lineIs(x, 4, errorInk) && lineIs(x, 5, outputInk);
    };
    shot = s.app.waitForShot(s.window, shown);
    shot.savePng(std::string(SHOT_DIR) + "/output.png");
    ASSERT_TRUE(shown(shot)) << describe(shot, 8);
    expectAsInDocs(shot, "output.png");
    EXPECT_LT(shot.countLit({0, 0, shot.width, panelArea(shot).y0 - 2}), 1)
        << "the panel draws outside the lower part of the window";

    s.app.keys("F2");
    shot = s.app.waitForShot(s.window, [](const Shot& x) { return x.countLit(panelArea(x)) == 0; });
    EXPECT_EQ(shot.countLit(panelArea(shot)), 0) << "F2 did not hide the panel";
}

// An onFrame that refuses every frame is one row whose count changes,
// never a flood; PageUp, with the console shown, scrolls back to the
// printed rows and PageDown comes back.
TEST(Output, ARefusalEachFrameIsOneRowAndPageUpScrollsBack)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("for i = 1, 40 do print('row ' .. i) end");
    s.run("function onFrame() setColour('moon', 1, 1, 1) end");
    s.app.keys("F2");
    // The refusal names the line that made onFrame: a row that wraps to two lines.
    const auto refusing = [](const Shot& x)
    { return refusalOverOutput(x) && lineIs(x, 3, outputInk); };
    const Shot first = s.app.waitForShot(s.window, refusing);
    ASSERT_TRUE(refusing(first)) << describe(first, 4);
    pause(2.5);
    const Shot later = s.app.screenshot(s.window);
    EXPECT_TRUE(refusing(later)) << "the refusal flooded the panel:\n" << describe(later, 4);
    const Rect bottom = panelLine(later, 0);
    int changed = 0;
    for (int y = bottom.y0; y < bottom.y1; ++y)
        for (int x = bottom.x0; x < bottom.x1; ++x)
            changed += first.at(x, y) != later.at(x, y);
    EXPECT_GT(changed, 10) << "the refusal's count did not grow";
    later.savePng(std::string(SHOT_DIR) + "/output-count.png");

    s.app.keys("Prior");
    const auto scrolled = [](const Shot& x)
    { return lineIs(x, 0, markerInk) && lineIs(x, 1, outputInk) && lineIs(x, 2, outputInk); };
    Shot shot = s.app.waitForShot(s.window, scrolled);
    EXPECT_TRUE(scrolled(shot)) << "PageUp did not scroll back:\n" << describe(shot, 3);
    shot.savePng(std::string(SHOT_DIR) + "/output-scrolled.png");
    s.app.keys("Next");
    shot = s.app.waitForShot(s.window, refusing);
    EXPECT_TRUE(refusing(shot)) << "PageDown did not come back:\n" << describe(shot, 4);
    s.run("onFrame = nil");
}

// Scrolled back, the panel stays on the rows in view while lines print, and
// its last line counts the newer rows waiting; an error brings it down to
// the newest at once, its traceback's levels under it.
TEST(Output, ScrolledBackTheMarkerCountsNewRowsAndAnErrorBringsTheViewDown)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(openWith(s, "for i = 1, 40 do print('row ' .. i) end"));
    s.app.keys("Prior");
    const auto scrolled = [](const Shot& x)
    { return lineIs(x, 0, markerInk) && lineIs(x, 1, outputInk) && lineIs(x, 5, outputInk); };
    const Shot back = s.app.waitForShot(s.window, scrolled);
    ASSERT_TRUE(scrolled(back)) << "PageUp showed no marker:\n" << describe(back, 3);
    s.run("for i = 1, 5 do print('new ' .. i) end print('@@printed')");
    ASSERT_TRUE(s.waitForOutput("@@printed"));
    const Rect marker = panelLine(back, 0);
    const Shot later = s.app.waitForShot(
        s.window, [&](const Shot& x) { return changedIn(back, x, marker) > 20 && scrolled(x); });
    later.savePng(std::string(SHOT_DIR) + "/output-marker.png");
    EXPECT_TRUE(scrolled(later)) << describe(later, 3);
    EXPECT_GT(changedIn(back, later, marker), 20) << "the marker's count did not change";
    const Rect above = {0, panelArea(back).y0, back.width, marker.y0 - 1};
    EXPECT_EQ(changedIn(back, later, above), 0) << "the rows in view moved as new ones came";

    s.run("local function f() error('deep') end f()");
    const auto down = [](const Shot& x)
    {
        return lineIs(x, 0, errorInk) && lineIs(x, 1, errorInk) && lineIs(x, 2, errorInk) &&
               lineIs(x, 3, errorInk) && lineIs(x, 4, outputInk);
    };
    const Shot error = s.app.waitForShot(s.window, down);
    error.savePng(std::string(SHOT_DIR) + "/output-traceback.png");
    EXPECT_TRUE(down(error)) << "the error did not bring the view down with its traceback:\n"
                             << describe(error, 6);
}

// With the console hidden the panel's keys still scroll it: PageUp back,
// End to the newest, Home to the oldest; hidden, it takes none of them.
TEST(Output, PageUpHomeAndEndScrollThePanelWithTheConsoleHidden)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(openWith(s, "for i = 1, 40 do print('row ' .. i) end"));
    s.run("setColour('nosuch', 1, 1, 1)");
    const auto newest = [](const Shot& x)
    { return lineIs(x, 0, refusalInk) && lineIs(x, 1, outputInk) && !consoleOpen(x); };
    s.app.keys("grave");
    const Shot start = s.app.waitForShot(s.window, newest);
    ASSERT_TRUE(newest(start)) << describe(start, 3);
    const auto marked = [](const Shot& x) { return lineIs(x, 0, markerInk); };
    s.app.keys("Prior");
    Shot shot = s.app.waitForShot(s.window, marked);
    EXPECT_TRUE(marked(shot)) << "PageUp did not scroll back:\n" << describe(shot, 3);
    s.app.keys("End");
    shot = s.app.waitForShot(s.window, newest);
    EXPECT_TRUE(newest(shot)) << "End did not come back:\n" << describe(shot, 3);
    s.app.keys("Home");
    shot = s.app.waitForShot(s.window, marked);
    EXPECT_TRUE(marked(shot)) << "Home did not scroll back:\n" << describe(shot, 3);
    const Shot oldest = shot;
    s.app.keys("Prior"); // at the oldest already: nothing moves
    pause(0.3);
    shot = s.app.screenshot(s.window);
    EXPECT_EQ(changedIn(oldest, shot, panelArea(shot)), 0) << "scrolled past the oldest row";

    s.app.keys("End F2"); // hidden: PageUp is not the panel's
    shot = s.app.waitForShot(s.window, [](const Shot& x) { return lineEmpty(x, 0); });
    s.app.keys("Prior");
    pause(0.3);
    s.app.keys("F2");
    shot = s.app.waitForShot(s.window, newest);
    EXPECT_TRUE(newest(shot)) << "PageUp scrolled the hidden panel:\n" << describe(shot, 3);
}

// clearOutput() empties the panel; what prints after it is its first row.
TEST(Output, ClearOutputEmptiesThePanel)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(openWith(s, "for i = 1, 20 do print('row ' .. i) end error('gone')"));
    const auto full = [](const Shot& x)
    { return lineIs(x, 0, errorInk) && lineIs(x, 4, outputInk); };
    Shot shot = s.app.waitForShot(s.window, full);
    ASSERT_TRUE(full(shot)) << describe(shot, 5);
    s.run("clearOutput() print('after')");
    const int lines = int(OutputPanel::linesThatFit(shot.height));
    const auto cleared = [lines](const Shot& x)
    {
        for (int i = 1; i < lines; ++i)
            if (!lineEmpty(x, i))
                return false;
        return lineIs(x, 0, outputInk);
    };
    shot = s.app.waitForShot(s.window, cleared);
    shot.savePng(std::string(SHOT_DIR) + "/output-cleared.png");
    EXPECT_TRUE(cleared(shot)) << describe(shot, lines);
    EXPECT_NE(printed(s.app).find("row 20\n"), std::string::npos) << "standard output lost rows";
}

// A loop that refuses 900 different names every frame, a typo in their
// pattern, is one row whose count grows: the user's own print above it
// stays in view.
TEST(Output, NineHundredRefusedNamesAFrameAreOneRow)
{
    Session s;
    ASSERT_NO_FATAL_FAILURE(
        openWith(s, "for i = 1, 900 do createGroup('c_' .. i) end print('mine')"));
    s.run("function onFrame() for i = 1, 900 do setPosition('c-' .. i, i, 0, 0) end end");
    s.app.keys("grave");
    const auto oneRow = [](const Shot& x) { return refusalOverOutput(x) && !consoleOpen(x); };
    const Shot first = s.app.waitForShot(s.window, oneRow);
    ASSERT_TRUE(oneRow(first)) << describe(first, 4);
    pause(1.5);
    const Shot later = s.app.screenshot(s.window);
    later.savePng(std::string(SHOT_DIR) + "/output-collapsed.png");
    EXPECT_TRUE(oneRow(later)) << "the refusals flooded the panel:\n" << describe(later, 4);
    EXPECT_GT(changedIn(first, later, panelLine(later, 0)) +
                  changedIn(first, later, panelLine(later, 1)),
              10)
        << "the count did not grow";
    s.app.keys("grave");
    s.run("onFrame = nil");
}

// Each run of the watched file starts with a separator row; a run that
// fails shows its error under its own separator.
TEST(Output, EachRunOfTheWatchedFileStartsWithASeparatorRow)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    const std::string file = s.app.dir() + "/sketch.lua";
    writeFile(file, "print('hello from the file')\nsetColour('nope', 1, 1, 1)\n");
    s.app.keys("grave");
    s.run("showOutput(true) watch('sketch.lua')");
    ASSERT_TRUE(s.waitForOutput("hello from the file"));
    const auto firstRun = [](const Shot& x)
    { return lineIs(x, 0, refusalInk) && lineIs(x, 1, outputInk) && lineIs(x, 2, separatorInk); };
    Shot shot = s.app.waitForShot(s.window, firstRun);
    EXPECT_TRUE(firstRun(shot)) << describe(shot, 3);
    shot.savePng(std::string(SHOT_DIR) + "/output-watch.png");

    pause(1.1); // a stamp of another second
    writeFile(file, "x = = 1\n");
    const auto secondRun = [](const Shot& x)
    { return lineIs(x, 0, errorInk) && lineIs(x, 1, separatorInk) && lineIs(x, 2, refusalInk); };
    shot = s.app.waitForShot(s.window, secondRun);
    EXPECT_TRUE(secondRun(shot)) << describe(shot, 3);
    s.run("watch(nil)");
}

// LUA_INIT_5_2 can turn the panel on for every run; what it prints and its
// error show in the first frames, before any key.
TEST(Output, ShowOutputInLuaInitShowsThePanelFromTheStart)
{
    const Variable init("LUA_INIT_5_2", "showOutput(true) print('from init') error('init broke')");
    Session s;
    ASSERT_NE(s.window, 0u);
    const auto shown = [](const Shot& x)
    {
        return lineIs(x, 0, errorInk) && lineIs(x, 1, errorInk) && lineIs(x, 2, errorInk) &&
               lineIs(x, 3, outputInk);
    };
    const Shot shot = s.app.waitForShot(s.window, shown);
    EXPECT_TRUE(shown(shot)) << describe(shot, 4);
    EXPECT_FALSE(consoleOpen(shot));
}

// Shift+Insert appends the clipboard's text; a loop over three lines with
// a comment runs as one chunk, and comes back whole with one Up. Ctrl+V
// still types ^V. On X11, PRIMARY is pasted when CLIPBOARD has no owner.
TEST(Paste, ShiftInsertPastesThreeLinesThatRunAsOneChunk)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    const std::string clip = s.app.dir() + "/clip.txt";
    s.app.keys("grave");
    if (!onWindows()) // Wine takes CLIPBOARD only
    {
        writeFile(clip, "print('@@from primary')");
        setSelection("primary", clip);
        chord(s.app, "Shift_L", "Insert");
        s.app.keys("Return");
        ASSERT_TRUE(s.waitForOutput("@@from primary")) << "PRIMARY was not pasted";
    }
    writeFile(clip, "for i = 1, 3 do -- counts to three\r\n  print('@@pasted ' .. i)\nend");
    setSelection("clipboard", clip);
    chord(s.app, "Shift_L", "Insert");
    s.app.keys("Return");
    ASSERT_TRUE(s.waitForOutput("@@pasted 3")) << printed(s.app);
    EXPECT_NE(printed(s.app).find("@@pasted 1\n@@pasted 2\n@@pasted 3\n"), std::string::npos);
    // One history entry: the one before it is the line pasted from PRIMARY
    // (on Windows there is none, and Up stays on the loop).
    s.app.keys("Up Up Return");
    if (onWindows())
        EXPECT_TRUE(s.waitForOutput("@@pasted 3", 2)) << printed(s.app);
    else
        EXPECT_TRUE(s.waitForOutput("@@from primary", 2)) << printed(s.app);

    s.run("ctrlv = 1");
    s.app.keys("BackSpace BackSpace"); // "ctrlv =", then ^V after it
    chord(s.app, "Control_L", "v");
    s.app.keys("Return");
    s.run("print('@@cv', lastError())");
    ASSERT_TRUE(s.waitForOutput("@@cv"));
    EXPECT_NE(printed(s.app).find("near char(22)"), std::string::npos)
        << "Ctrl+V no longer types ^V:\n"
        << printed(s.app);
}

// A paste of 100 KB runs; one over 1 MiB is cut there, and the panel says so.
TEST(Paste, LargePastesWorkAndOneOverAMebibyteIsCutWithANotice)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    const std::string clip = s.app.dir() + "/clip.txt";
    writeFile(clip, "big = '" + std::string(100000, 'a') + "' print('@@big', #big)");
    setSelection("clipboard", clip);
    s.app.keys("grave");
    chord(s.app, "Shift_L", "Insert");
    s.app.keys("Return");
    ASSERT_TRUE(s.waitForOutput("@@big\t100000")) << printed(s.app);

    writeFile(clip, "huge = '" + std::string(1200000, 'b') + "'");
    setSelection("clipboard", clip);
    s.app.keys("F2");
    chord(s.app, "Shift_L", "Insert");
    const auto noticed = [](const Shot& x) { return lineIs(x, 0, noticeInk); };
    const Shot shot = s.app.waitForShot(s.window, noticed);
    EXPECT_TRUE(noticed(shot)) << describe(shot, 2);
    s.app.keys("Return"); // the cut text ends inside its string: an error, not a crash
    s.run("print('@@after', #lastError() > 0)");
    EXPECT_TRUE(s.waitForOutput("@@after\ttrue"));
}

// While a 60 Hz sketch runs and a line is typed, frames keep the display's
// pace: keys no longer bring frames sooner than its period. Shift pressed
// fast (well over a hundred key events a second) comes first, and onFrame keeps the
// highest rate it reads.
TEST(Pacing, FrameRateReadWhileTypingIsTheDisplays)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("top = 0 function onFrame() top = math.max(top, frameRate()) end");
    std::string presses;
    for (int i = 0; i < 150; ++i)
        presses += " Shift_L Shift_R";
    shell("xdotool key --delay 8" + presses);
    s.run("print('@@rate', frameRate(), top)");
    ASSERT_TRUE(s.waitForOutput("@@rate\t"));
    const std::string out = printed(s.app);
    const char* numbers = out.c_str() + out.find("@@rate\t") + 7;
    char* end = nullptr;
    const double typed = std::strtod(numbers, &end), top = std::strtod(end, nullptr);
    EXPECT_GE(typed, 55) << out;
    EXPECT_LE(typed, 65) << out;
    EXPECT_LE(top, 65) << "keys brought frames faster than the display shows them\n" << out;
}
