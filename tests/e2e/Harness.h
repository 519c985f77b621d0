#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Drives the real program as a user would: its own copy of the working
// folder, real X key and mouse events through xdotool, and screenshots read
// back from the X server. The same tests drive the Linux build or, under
// Wine, the Windows build; Platform holds what differs between the two.

using Seconds = std::chrono::duration<double>;

// The caption of the program's error box, also written before its text on
// standard error.
inline constexpr const char* kErrorCaption = "An exception has occurred!";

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
    int countNonBlack() const { return countLit({0, 0, width, height}); }
    int countLit(const Rect& r) const;
    // Lit pixels in the columns x0 to x1, top to bottom.
    int countLitColumns(int x0, int x1) const { return countLit({x0, 0, x1, height}); }
    // Keeps the file name but saves into VELLICOR_E2E_SHOT_DIR when that is set.
    void savePng(const std::string& path) const;
    // The picture in a PNG file; an empty shot when it cannot be read.
    static Shot loadPng(const std::string& path);
};
// How many pixels of two shots of one size differ; -1 when the sizes do.
int differingPixels(const Shot& a, const Shot& b);
// The README's pictures are made by the tests that show them, on Linux:
// there, the shot must be docs/<name> pixel for pixel, so that a change to
// what they show cannot go unnoticed (make screenshots copies new ones).
void expectAsInDocs(const Shot& shot, const std::string& name);
bool isLit(unsigned rgb); // anything but the empty scene's black
bool isRed(unsigned rgb);
bool isWhiteish(unsigned rgb);
bool isBlueish(unsigned rgb);

// A frame was taken and every pixel in it is black: the empty scene.
bool allBlack(const Shot& s);

// Where the console's parts fall in a window of the shot's size: the blue
// panel, the red marker in its top-left corner, and the row of text (prompt
// and line) along the panel's top.
Rect consolePanel(const Shot& s);
Rect consoleMarker(const Shot& s);
Rect consoleTextRow(const Shot& s);
// Whether the console's panel is on screen.
bool consoleOpen(const Shot& s);

// How the tests reach the program on one platform: where the program is,
// how it starts, its settings dialog, and how keys get to it.
class Platform
{
public:
    virtual ~Platform() = default;
    virtual std::string name() const = 0;
    // The folder the program runs in, copied afresh for every test.
    virtual std::string appDir() const = 0;
    // The shell command that starts the program from its working folder;
    // wrapper, when given, is a command line it runs under.
    virtual std::string command(const std::string& wrapper) const = 0;
    // The same, naming the program by its full path in folder, for a start
    // from another working folder.
    virtual std::string commandByPath(const std::string& folder,
                                      const std::string& wrapper) const = 0;
    virtual std::string dialogTitle() const = 0;
    virtual void acceptDialog(unsigned long dialog) const = 0;
    virtual void cancelDialog(unsigned long dialog) const = 0;
    // Gives the window the keyboard, as a user does by clicking on it,
    // once the pointer is inside it.
    virtual void focus(unsigned long window) const = 0;
    virtual void type(const std::string& text) const = 0; // literal text, UTF-8
    virtual void keys(const std::string& keyNames) const; // e.g. "grave" or "Up Return"
};

// The Linux build from this build tree, or the Windows build under Wine
// when VELLICOR_E2E_WINDOWS names its unpacked folder.
const Platform& platform();
bool onWindows();

class Program
{
public:
    // Copies the built working folder to a fresh temporary one; the hook
    // may change files there before the program starts.
    explicit Program(const std::function<void(const std::string& dir)>& prepare = {},
                     const std::string& folderName = "");
    ~Program();

    // wrapper, when given, is a command line the program runs under
    // (valgrind, say); arguments are the program's own, as a shell reads them.
    void start(bool withDisplay = true, const std::string& wrapper = "",
               const std::string& arguments = "");
    // Starts the program by its full path from another working folder, as
    // a shortcut or a terminal elsewhere does; standard output and error
    // still go to its own folder.
    void startFrom(const std::string& workingFolder, const std::string& wrapper = "");
    const std::string& dir() const { return mDir; }

    // Waits for a top-level window with this title; 0 on timeout.
    unsigned long waitForWindow(const std::string& title, Seconds timeout = Seconds(30));
    bool windowExists(const std::string& title);

    // Waits for the engine's settings dialog and accepts or cancels it.
    void accept();
    void cancel();
    bool dialogShown() { return windowExists(platform().dialogTitle()); }
    // Accepts the dialog and waits until the render window shows frames.
    unsigned long acceptAndWaitForScene(Seconds timeout = Seconds(30));

    // Presses grave until the console's panel shows; for slow runs, where
    // the keyboard is bound long after the window appears.
    bool openConsole(unsigned long window, Seconds perTry = Seconds(30), int tries = 8);
    void keys(const std::string& keyNames); // e.g. "grave" or "Up Return"
    void type(const std::string& text);     // literal text, UTF-8
    void keyDown(const std::string& keyName);
    void keyUp(const std::string& keyName);
    // Moves the pointer into the window and gives it the keyboard.
    void pointAt(unsigned long window, int x = 700, int y = 500);
    // Gives the window the keyboard focus, as a user's click does; the
    // program only hears keys sent to its window.
    void focus(unsigned long window);
    void requestClose(unsigned long window);                  // the window manager's close request
    void resize(unsigned long window, int width, int height); // as a window manager does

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
    // Holds Escape down until the program ends or the timeout passes, then
    // lets it go; the status as waitExit gives it.
    int holdEscapeUntilExit(Seconds timeout = Seconds(30));

    std::string stdoutText() const;
    std::string stderrText() const;

private:
    void startIn(const std::string& workingFolder, const std::string& command, bool withDisplay);

    std::string mTop; // the temporary folder mDir is in (or is)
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
    // Runs the line, which prints the marker last, and once standard output
    // holds it hides the console and waits for a frame that pred accepts:
    // the last shot taken. A marker that never comes fails the test, and
    // gives an empty shot.
    Shot showAfter(const std::string& line, const std::string& marker,
                   const std::function<bool(const Shot&)>& pred);

    Program app;
    unsigned long window = 0;
};

// A plain window of another X client, to give the keyboard to something
// other than the program. It counts the key presses it receives.
class OtherWindow
{
public:
    OtherWindow();
    ~OtherWindow();
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;

    unsigned long id() const { return mWindow; }
    int keyPresses(); // received so far

private:
    void* mDisplay = nullptr; // its own connection
    unsigned long mWindow = 0;
    int mKeyPresses = 0;
};

// Whether another X client can take the whole keyboard now.
bool keyboardCanBeGrabbed();

// A window manager (openbox) on the tests' display for as long as it lives.
class WindowManager
{
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool running() const { return mRunning; }

private:
    int mPid = -1;
    bool mRunning = false;
};

// An environment variable set for the programs started while it lives, and
// unset again as it goes.
class Variable
{
public:
    Variable(const char* name, const std::string& value);
    ~Variable();
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* mName;
};

// Runs a shell command; returns its exit status.
int shell(const std::string& command);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
