#include "Harness.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The sketch's event handlers in the real program, heard from real X key
// and pointer events.

namespace
{
void pause(double seconds)
{
    std::this_thread::sleep_for(Seconds(seconds));
}

// A hold well past the desktop's key repeat delay (X's is 660 ms).
constexpr double kHold = 1.5;

// The lines of standard output that begin with the label, line ends as on
// Linux, in the order printed.
std::vector<std::string> linesOf(const Program& app, const std::string& label)
{
    std::vector<std::string> lines;
    std::istringstream out(app.stdoutText());
    for (std::string line; std::getline(out, line);)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind(label, 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Types the line and waits until its marker, printed last, came out.
void runTo(Session& s, const std::string& line, const std::string& marker)
{
    s.run(line + " print('" + marker + "')");
    ASSERT_TRUE(s.waitForOutput(marker)) << s.app.stdoutText();
}

// Runs the chunk in the console, which it opens, and closes the console
// again unless told to leave it open.
void define(Session& s, const std::string& chunk, bool leaveOpen = false)
{
    s.app.keys("grave");
    runTo(s, chunk, "@@defined");
    if (leaveOpen)
        return;
    s.app.keys("grave");
    pause(0.5);
}

// What the handlers printed once everything sent before has been read:
// opens the console.
std::string heardSoFar(Session& s)
{
    s.app.keys("grave");
    runTo(s, "", "@@heard so far");
    return joined(linesOf(s.app, "heard"));
}

void xdo(const std::string& command)
{
    shell("xdotool " + command);
}

// To the window with the keyboard, as Program::keyDown and keyUp send it.
void hold(const std::string& key)
{
    xdo("keydown " + key);
    pause(kHold);
    xdo("keyup " + key);
    pause(0.5);
}

// A click as a hand makes it at window pixel (x, y), the button down a
// tenth of a second; X's buttons: 1 left, 2 middle, 3 right, 4 and 5 the
// wheel.
void clickAt(unsigned long window, int button, int x, int y)
{
    xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
        std::to_string(y));
    pause(0.3);
    xdo("mousedown " + std::to_string(button));
    pause(0.1);
    xdo("mouseup " + std::to_string(button));
    pause(0.3);
}

// The error rows' red (OutputPanel.cpp's colour), at the strokes' cores.
bool errorRed(unsigned p)
{
    const int r = int(p >> 16), g = int(p >> 8 & 255), b = int(p & 255);
    return r > 180 && g < 110 && b < 110;
}

const char* const kPrintingHandlers =
    "function onKeyPressed(k) print('heard', 'pressed', k) end"
    " function onKeyReleased(k) print('heard', 'released', k) end"
    " function onMousePressed(b, x, y) print('heard', 'down', b, x, y) end"
    " function onMouseReleased(b, x, y) print('heard', 'up', b, x, y) end"
    " function onWheel(n) print('heard', 'wheel', n) end";
} // namespace

// Held for longer than the desktop waits before it repeats a key, which
// another window then hears as press after press, the key calls
// onKeyPressed once and onKeyReleased once.
TEST(Handlers, AHeldKeyIsPressedOnceAndReleasedOnce)
{
    {
        // Before the program starts: under Wine a window that lost the
        // keyboard to another client's does not get it back from xdotool.
        OtherWindow other;
        platform().focus(other.id());
        hold("x");
        EXPECT_GT(other.keyPresses(), 5) << "the desktop did not repeat the held key, so this "
                                            "test shows nothing";
    }
    Session s;
    ASSERT_NE(s.window, 0u);
    define(s, kPrintingHandlers);
    hold("p");
    EXPECT_EQ(heardSoFar(s), "heard\tpressed\tp\nheard\treleased\tp\n");
}

// Each button's press and release with mouseDown's number and the pixel
// under the pointer, the wheel by notches, in the order they came; a press
// that sets the background shows in the next frame.
TEST(Handlers, AClickCallsTheMouseHandlersWithItsButtonAndPixel)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    define(s, std::string(kPrintingHandlers) +
                  " local down = onMousePressed function onMousePressed(b, x, y) down(b, x, y)"
                  " if b == 1 then setBackground(1, 0, 0) end end");
    Shot shot = s.app.waitForShot(s.window, allBlack);
    ASSERT_TRUE(allBlack(shot));
    clickAt(s.window, 1, 200, 150);
    const auto red = [](const Shot& x) { return x.count({0, 0, x.width, x.height}, isRed) > 1000; };
    shot = s.app.waitForShot(s.window, red);
    EXPECT_TRUE(red(shot)) << "the left button's handler did not colour the background";
    clickAt(s.window, 3, 600, 450);
    clickAt(s.window, 2, 400, 300);
    clickAt(s.window, 4, 400, 300);
    clickAt(s.window, 5, 400, 300);
    EXPECT_EQ(heardSoFar(s), "heard\tdown\t1\t200\t150\nheard\tup\t1\t200\t150\n"
                             "heard\tdown\t2\t600\t450\nheard\tup\t2\t600\t450\n"
                             "heard\tdown\t3\t400\t300\nheard\tup\t3\t400\t300\n"
                             "heard\twheel\t1\nheard\twheel\t-1\n");
}

// With the console shown, keys, clicks and the wheel are the console's and
// the mouse camera's; the grave that opens or closes it is nobody's, nor is
// F2, the output panel's.
TEST(Handlers, NoneRunsWhileTheConsoleIsOpen)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    define(s, kPrintingHandlers, true);
    runTo(s, "typed = 'in the console'", "@@typed");
    clickAt(s.window, 1, 300, 300);
    clickAt(s.window, 4, 300, 300);
    s.app.keys("grave");
    pause(0.5);
    s.app.keys("F2"); // the panel's, console shown or not
    pause(0.3);
    s.app.keys("F2");
    pause(0.3);
    s.app.keys("k");
    pause(0.5);
    EXPECT_EQ(heardSoFar(s), "heard\tpressed\tk\nheard\treleased\tk\n");
}

// A handler that raises is removed at its first error, which lastError()
// names by the handler, and the output panel shows as an error row.
TEST(Handlers, ARaisingHandlerIsRemovedAndRecorded)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    define(s, "calls = 0 function onKeyPressed(k) calls = calls + 1 error('no key ' .. k) end"
              " showOutput(true)");
    s.app.keys("q");
    pause(0.3);
    s.app.keys("q");
    const auto errorRow = [](const Shot& x) {
        return x.count({0, x.height - 40, x.width, x.height}, errorRed) > 15;
    };
    Shot shot = s.app.waitForShot(s.window, errorRow);
    shot.savePng(std::string(SHOT_DIR) + "/handler-error.png");
    EXPECT_TRUE(errorRow(shot)) << "the panel shows no error row at its bottom";
    s.app.keys("grave");
    runTo(s,
          "print('@@error', calls, onKeyPressed, select(2, lastError()),"
          " (lastError():match('no key %a+')))",
          "@@recorded");
    EXPECT_EQ(joined(linesOf(s.app, "@@error")), "@@error\t1\tnil\tonKeyPressed\tno key q\n");
}
