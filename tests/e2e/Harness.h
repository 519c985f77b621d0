#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Drives the real program as a user would: its own copy of the working
// folder, real X key and mouse events through xdotool, and screenshots read
// back from the X server.

using Seconds = std::chrono::duration<double>;

struct Rect
{
    int x0, y0, x1, y1; // x1 and y1 lie just past the right and bottom edges

    int area() const { return (x1 - x0) * (y1 - y0); }
};

struct Shot
{
    int width = 0, height = 0;
    std::vector<unsigned> pixels; // 0xRRGGBB, row by row

    unsigned at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    // Pixels inside the rectangle for which the predicate holds.
    int count(int x0, int y0, int x1, int y1, const std::function<bool(unsigned)>& pred) const;
    int count(const Rect& r, const std::function<bool(unsigned)>& pred) const
    {
        return count(r.x0, r.y0, r.x1, r.y1, pred);
    }
    int countNonBlack() const
    {
        return count(0, 0, width, height, [](unsigned p) { return p != 0; });
    }
    void savePng(const std::string& path) const;
};
bool isRed(unsigned rgb);
bool isWhiteish(unsigned rgb);
bool isBlueish(unsigned rgb);

// Where the console's parts fall in a window of the shot's size: the blue
// panel, the red marker in its top-left corner, and the row of text (prompt
// and line) along the panel's top.
Rect consolePanel(const Shot& s);
Rect consoleMarker(const Shot& s);
Rect consoleTextRow(const Shot& s);
// Whether the console's panel is on screen.
bool consoleOpen(const Shot& s);

class Program
{
public:
    // Copies the built working folder to a fresh temporary one; the hook
    // may change files there before the program starts.
    explicit Program(const std::function<void(const std::string& dir)>& prepare = {});
    ~Program();

    // wrapper, when given, is a command line the program runs under
    // (valgrind, say).
    void start(bool withDisplay = true, const std::string& wrapper = "");
    const std::string& dir() const { return mDir; }

    // Waits for a top-level window with this title; 0 on timeout.
    unsigned long waitForWindow(const std::string& title, Seconds timeout = Seconds(30));
    bool windowExists(const std::string& title);

    void clickDialog(int x, int y); // relative to "Rendering Settings"
    void accept() { clickDialog(446, 353); }
    void cancel() { clickDialog(376, 353); }
    // Accepts the dialog and waits until the render window shows frames.
    unsigned long acceptAndWaitForScene(Seconds timeout = Seconds(30));

    // Presses grave until the console's panel shows; for slow runs, where
    // the keyboard is bound long after the window appears.
    bool openConsole(unsigned long window, Seconds perTry = Seconds(30), int tries = 8);
    void keys(const std::string& keyNames); // e.g. "grave" or "Up Return"
    void type(const std::string& text);     // literal text, UTF-8
    void keyDown(const std::string& keyName);
    void keyUp(const std::string& keyName);
    // Keyboard focus follows the pointer; (x, y) is inside the window.
    void pointAt(unsigned long window, int x = 700, int y = 500);
    void requestClose(unsigned long window); // the window manager's close request

    Shot screenshot(unsigned long window);
    // Waits until a screenshot satisfies the predicate; the last one taken.
    Shot waitForShot(unsigned long window, const std::function<bool(const Shot&)>& pred,
                     Seconds timeout = Seconds(20));

    void sendSignal(int signalNumber);
    int pid() const { return mPid; }
    bool running();
    // Exit status, or -1 if still running after the timeout, or
    // 128 + signal if killed by a signal.
    int waitExit(Seconds timeout = Seconds(30));

    std::string stdoutText() const;
    std::string stderrText() const;

private:
    std::string mDir;
    int mPid = -1;
    int mStatus = -1;
    unsigned long mWindow = 0;
};

// A started program whose dialog was accepted, ended with Escape (status 0
// expected) unless the test ended it already.
class Session
{
public:
    Session();
    ~Session();
    void run(const std::string& line); // types the line and Enter
    // Waits until standard output holds the marker that many times. Lua's
    // output is flushed after every line, so a marker printed last shows
    // that everything before it has run.
    bool waitForOutput(const std::string& marker, int times = 1);

    Program app;
    unsigned long window = 0;
};

// Runs a shell command; returns its exit status.
int shell(const std::string& command);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
