/*
 * Runs a private copy of the program in a temporary folder, drives it through xdotool commands
 * given to a shell, and judges it by window pixels, its two output files and its exit status.
 * Program owns the folder and the child process, while the platform chosen on first use supplies
 * the command line, the dialog's title and the way keys and focus are sent. A test goes from copy
 * to start, accepts the dialog, finds the render window by title, sends keys, then polls until a
 * condition holds or time runs out. running() collects the ended child and keeps its status, so
 * waits for a window or a picture stop early when the program dies.
 */
#include "Harness.h"

#include "XEvents.h"
#include "console/DebugConsole.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace
{
using xevents::display;

// The program runs LUA_INIT at start: one set in the developer's shell must
// not change what the tests see. The tests that are about it set their own.
[[maybe_unused]] const bool kNoStartupChunk =
    unsetenv("LUA_INIT_5_2") == 0 && unsetenv("LUA_INIT") == 0;

// Makes one shell word. Within single quotes only the quote itself is special, so it closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty string
// becomes '' and still counts as an argument.
std::string quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Prefers the UTF-8 title and falls back to the older WM_NAME. A window with neither gives an
// empty string.
std::string windowTitle(Window w)
{
    std::string title;
    Atom netName = XInternAtom(display(), "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display(), "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The length is in units of 32 bits, so 1024 asks for at most 4096 bytes.
    if (XGetWindowProperty(display(), w, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data)
    {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(display(), w, &name) && name)
    {
        title = name;
        XFree(name);
    }
    return title;
}

// Ignores errors about windows that vanish between listing and asking.
int ignoreXErrors(Display*, XErrorEvent*)
{
    // Xlib ignores the value. What matters is that the handler returns, since the default one
    // prints the error and ends the process.
    return 0;
}

// Searches depth first for a viewable window whose whole title matches, and gives 0 when there is
// none. It goes below the root's direct children because a window manager may have put the
// program's window inside a frame of its own.
Window findWindow(Window parent, const std::string& title)
{
    Window root, up, *children = nullptr;
    unsigned n = 0;
    // The parent may have vanished since it was listed; that counts as no match.
    if (!XQueryTree(display(), parent, &root, &up, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i)
    {
        // A hidden window cannot match itself, but its children are still searched.
        XWindowAttributes attrs;
        if (XGetWindowAttributes(display(), children[i], &attrs) && attrs.map_state == IsViewable &&
            windowTitle(children[i]) == title)
            found = children[i];
        else
            found = findWindow(children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

void pause(double seconds)
{
    std::this_thread::sleep_for(Seconds(seconds));
}

std::string windowId(unsigned long window)
{
    return std::to_string(window);
}

// The Linux build: the engine's X11 dialog has no default button, so the
// test clicks. The program hears only keys sent to its window, so the test
// gives it the focus, as a click does.
class LinuxPlatform : public Platform
{
public:
    std::string name() const override { return "Linux"; }
    std::string appDir() const override { return VELLICOR_BIN_DIR; }
    std::string command(const std::string& wrapper) const override
    {
        // exec puts the program (or its wrapper) in the place of the shell that startIn launches,
        // so mPid is the process that signals and waitpid must reach.
        return wrapper.empty() ? "exec ./vellicor" : "exec " + wrapper + " ./vellicor";
    }
    std::string commandByPath(const std::string& folder, const std::string& wrapper) const override
    {
        // The path is quoted because a folder name may hold spaces. The wrapper is not, as the
        // shell has to split it into a command and its arguments.
        return "exec " + (wrapper.empty() ? "" : wrapper + " ") + quote(folder + "/vellicor");
    }
    std::string dialogTitle() const override { return "Rendering Settings"; }
    // Both points are measured from the dialog's own top-left corner: its place on the screen does
    // not matter, but a change in its size or layout does.
    void acceptDialog(unsigned long dialog) const override { click(dialog, 446, 353); }
    void cancelDialog(unsigned long dialog) const override { click(dialog, 376, 353); }
    void focus(unsigned long window) const override
    {
        // --sync waits until the focus has arrived; the timeout keeps a window that never takes it
        // from hanging the test.
        shell("timeout 10 xdotool windowfocus --sync " + windowId(window));
    }
    void type(const std::string& text) const override
    {
        // The -- ends the options, so that text starting with a dash is typed and not read as one.
        shell("xdotool type --delay 60 -- " + quote(text));
    }

private:
    static void click(unsigned long dialog, int x, int y)
    {
        pause(0.5); // let the dialog finish laying out its buttons
        shell("xdotool mousemove --window " + windowId(dialog) + " " + std::to_string(x) + " " +
              std::to_string(y) + " click 1");
    }
};

// The Windows build under Wine, from its unpacked zip, in the Wine prefix
// the caller made. The dialog is Windows' own: OK is the default button and
// Cancel answers Alt+C. Keys are paced and Shift is held around its key,
// as a person types.
class WinePlatform : public Platform
{
public:
    explicit WinePlatform(std::string dir) : mDir(std::move(dir)) {}
    std::string name() const override { return "Windows (Wine)"; }
    std::string appDir() const override { return mDir; }
    std::string command(const std::string& wrapper) const override
    {
        // VELLICOR_E2E_WINE_OVERRIDES turns off more of Wine's own DLLs
        // ("a,b=") to run as a stock Windows would.
        const char* more = getenv("VELLICOR_E2E_WINE_OVERRIDES");
        // With "a,b=" in the variable this gives "mscoree,mshtml=;a,b=". The quoting below also
        // keeps the semicolon from ending the shell command.
        const std::string overrides =
            std::string("mscoree,mshtml=") + (more && *more ? std::string(";") + more : "");
        // The assignments stand before exec, so both the wrapper and wine inherit them.
        return "WINEDEBUG=-all WINEDLLOVERRIDES=" + quote(overrides) + " exec " +
               (wrapper.empty() ? "" : wrapper + " ") + "wine ./vellicor.exe";
    }
    std::string commandByPath(const std::string& folder, const std::string& wrapper) const override
    {
        // Wine takes the Unix path and gives the program its Windows form.
        std::string local = command(wrapper);
        // Must be exactly how command() ends. If the two drift apart, rfind finds nothing and
        // replace throws std::out_of_range.
        const std::string own = "wine ./vellicor.exe";
        // The last match is taken, so the same words inside the wrapper are left alone.
        return local.replace(local.rfind(own), own.size(),
                             "wine " + quote(folder + "/vellicor.exe"));
    }
    std::string dialogTitle() const override { return "OGRE Engine Rendering Setup"; }
    void acceptDialog(unsigned long dialog) const override { press(dialog, "Return"); }
    void cancelDialog(unsigned long dialog) const override { press(dialog, "alt+c"); }
    void focus(unsigned long window) const override
    {
        shell("xdotool windowfocus --sync " + windowId(window));
    }
    // Works byte by byte, one xdotool run for each. A newline, a tab or a character outside ASCII
    // has no key and throws, after the characters before it have already been typed.
    void type(const std::string& text) const override
    {
        for (char c : text)
        {
            const std::string key = keyFor(c);
            if (key.empty())
                throw std::runtime_error(std::string("no key for '") + c + "' on Windows");
            // keyFor gives the same key for both characters on it, so this decides between them:
            // 'P' is Shift with p, and '_' is Shift with minus.
            const bool shifted = needsShift(c);
            // The key goes down and up while Shift is held, with a gap on either side, so that the
            // program sees Shift before the key and until after it.
            if (shifted)
                shell("xdotool keydown Shift_L sleep 0.08 key " + key +
                      " sleep 0.08 keyup Shift_L sleep 0.04");
            else
                shell("xdotool key " + key + " sleep 0.06");
        }
    }
    void keys(const std::string& keyNames) const override
    {
        // Twice the gap that Platform::keys leaves between keys.
        shell("xdotool key --delay 120 " + keyNames);
    }

private:
    static void press(unsigned long dialog, const std::string& key)
    {
        pause(0.5); // let the dialog take the focus it asks for
        // One xdotool run does it all in order: the focus must have arrived before the key is
        // sent, or the key goes to another window.
        shell("xdotool windowfocus --sync " + windowId(dialog) + " sleep 0.2 key " + key);
    }
    // Must agree with the table in keyFor: a shifted character missing from this string would be
    // typed as its key's plain one, ':' as ';'.
    static bool needsShift(char c)
    {
        return std::isupper(static_cast<unsigned char>(c)) ||
               std::string("~!@#$%^&*()_+{}|:\"<>?").find(c) != std::string::npos;
    }
    // The unshifted key of a US keyboard that gives the character.
    static std::string keyFor(char c)
    {
        // The casts matter: the cctype functions are undefined for the negative values a plain
        // char can hold.
        if (std::isalnum(static_cast<unsigned char>(c)))
            return std::string(1, char(std::tolower(static_cast<unsigned char>(c))));
        static const char* const table[][2] = {{" ", "space"},
                                               {"-", "minus"},
                                               {"_", "minus"},
                                               {"=", "equal"},
                                               {"+", "equal"},
                                               {"[", "bracketleft"},
                                               {"{", "bracketleft"},
                                               {"]", "bracketright"},
                                               {"}", "bracketright"},
                                               {"\\", "backslash"},
                                               {"|", "backslash"},
                                               {";", "semicolon"},
                                               {":", "semicolon"},
                                               {"'", "apostrophe"},
                                               {"\"", "apostrophe"},
                                               {",", "comma"},
                                               {"<", "comma"},
                                               {".", "period"},
                                               {">", "period"},
                                               {"/", "slash"},
                                               {"?", "slash"},
                                               {"`", "grave"},
                                               {"~", "grave"},
                                               {"!", "1"},
                                               {"@", "2"},
                                               {"#", "3"},
                                               {"$", "4"},
                                               {"%", "5"},
                                               {"^", "6"},
                                               {"&", "7"},
                                               {"*", "8"},
                                               {"(", "9"},
                                               {")", "0"}};
        for (const auto& row : table)
            if (row[0][0] == c)
                return row[1];
        // Empty means that no key gives this character; type() turns that into an exception.
        return "";
    }

    std::string mDir;
};
} // namespace

// The names are left unquoted so that the shell splits them: "Up Return" presses two keys. A
// platform that needs another pace overrides this.
void Platform::keys(const std::string& keyNames) const
{
    shell("xdotool key --delay 60 " + keyNames);
}

const Platform& platform()
{
    // Chosen at the first call and kept for the whole process, so changing the variable later has
    // no effect.
    static const std::unique_ptr<Platform> chosen = []() -> std::unique_ptr<Platform>
    {
        if (const char* dir = getenv("VELLICOR_E2E_WINDOWS"))
            return std::make_unique<WinePlatform>(dir);
        return std::make_unique<LinuxPlatform>();
    }();
    return *chosen;
}

bool onWindows()
{
    return dynamic_cast<const WinePlatform*>(&platform()) != nullptr;
}

// The right and bottom edges are excluded and the rectangle is clipped to the picture: x from -5
// to 3 looks at columns 0, 1 and 2. An empty shot or an inverted rectangle gives 0.
int Shot::count(int x0, int y0, int x1, int y1, const std::function<bool(unsigned)>& pred) const
{
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
            n += pred(at(x, y));
    return n;
}

int Shot::countLit(const Rect& r) const
{
    return count(r, isLit);
}

void Shot::savePng(const std::string& requested) const
{
    // A run against another build (Wine) keeps its pictures apart from the
    // Linux build's, which the README shows.
    std::string path = requested;
    // docs/a.png with the folder /tmp/w becomes /tmp/w/a.png. Without a slash, find_last_of gives
    // npos, and adding 1 wraps to 0, which keeps the whole name.
    if (const char* dir = getenv("VELLICOR_E2E_SHOT_DIR"))
        path = std::string(dir) + "/" + requested.substr(requested.find_last_of('/') + 1);
    const std::string ppm = path + ".ppm";
    {
        // The block closes the file, so that all pixels are written out before convert reads it.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << width << ' ' << height << "\n255\n";
        for (unsigned p : pixels)
        {
            // Red comes first in the file: 0x112233 is written as the bytes 11 22 33.
            const char rgb[3] = {char(p >> 16), char(p >> 8), char(p)};
            out.write(rgb, 3);
        }
    }
    shell("convert " + quote(ppm) + " " + quote(path) + " && rm -f " + quote(ppm));
}

Shot Shot::loadPng(const std::string& path)
{
    // The process id keeps test programs that run side by side from sharing the file.
    const std::string ppm = "/tmp/vellicor-shot-" + std::to_string(getpid()) + ".ppm";
    Shot shot;
    // The depth and the ppm: prefix ask for one byte per channel, the form the loop below reads.
    if (shell("convert " + quote(path) + " -depth 8 " + quote("ppm:" + ppm)) != 0)
        return shot;
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> shot.width >> shot.height >> maximum;
    in.get(); // the one white space before the pixels
    shot.pixels.resize(std::size_t(shot.width) * std::size_t(shot.height));
    for (unsigned& p : shot.pixels)
    {
        unsigned char rgb[3] = {};
        in.read(reinterpret_cast<char*>(rgb), 3);
        // Gives the same 0xRRGGBB form as screenshot(), so the two kinds of shot can be compared
        // directly.
        p = unsigned(rgb[0]) << 16 | unsigned(rgb[1]) << 8 | rgb[2];
    }
    std::remove(ppm.c_str());
    // Reading past the end makes the stream fail, so a picture that was cut short also gives an
    // empty shot.
    if (magic != "P6" || maximum != 255 || !in)
        shot = Shot();
    return shot;
}

// The batches place the objects' vertices and turn their normals on the
// processor, where the engine handed each object's transform to the driver:
// a lit colour may round the other way by one step of 255 in a channel, on
// a pixel here and there, and nothing else may differ (an edge that moved,
// a colour further off). docs/testing.md says so too.
void expectAsInDocs(const Shot& shot, const std::string& name)
{
    if (onWindows())
        return; // the pictures are made, and so compared, on Linux
    const Shot docs = Shot::loadPng(VELLICOR_SOURCE_DIR "/docs/" + name);
    // A failed ASSERT leaves only this function, and the calling test goes on. The three checks
    // keep the loop from reading past either picture.
    ASSERT_EQ(shot.width, docs.width) << "docs/" << name;
    ASSERT_EQ(shot.height, docs.height) << "docs/" << name;
    ASSERT_EQ(shot.pixels.size(), docs.pixels.size()) << "docs/" << name;
    int further = 0, rounded = 0;
    for (std::size_t i = 0; i < shot.pixels.size(); ++i)
    {
        int most = 0;
        // Takes the largest difference among the three channels. Against 0x102030, 0x112030
        // differs by 1 and counts as rounded, while 0x122030 differs by 2 and counts as further
        // off.
        for (int shift : {0, 8, 16})
            most = std::max(most, std::abs(int(shot.pixels[i] >> shift & 255) -
                                           int(docs.pixels[i] >> shift & 255)));
        further += most > 1;
        rounded += most == 1;
    }
    EXPECT_EQ(further, 0) << "the window no longer looks as docs/" << name << " shows it";
    // At most one pixel in a thousand: 480 for a picture of 800 by 600.
    EXPECT_LE(std::size_t(rounded), shot.pixels.size() / 1000)
        << "more pixels than rounding explains are a step from docs/" << name;
}

// Pixels are compared whole, with no tolerance for rounding. Two empty shots have the same size
// and give 0.
int differingPixels(const Shot& a, const Shot& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size())
        return -1;
    int differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        differing += a.pixels[i] != b.pixels[i];
    return differing;
}

// Needs the top byte to be clear, as screenshot() and loadPng() leave it.
bool isLit(unsigned p)
{
    return p != 0;
}

bool allBlack(const Shot& s)
{
    // A failed screenshot has no lit pixels either; the width tells it from a black frame.
    return s.width > 0 && s.countNonBlack() == 0;
}

// Blue must stand out from the other channels, not just be high: (0, 0, 128) passes, while grey
// (128, 128, 128) and white do not.
bool isBlueish(unsigned p)
{
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    return b > 60 && b > r + 40 && b > g + 30;
}

bool isRed(unsigned p)
{
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    return r > 200 && g < 40 && b < 40;
}

bool isWhiteish(unsigned p)
{
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    return r > 170 && g > 170 && b > 170;
}

namespace
{
// Rounds to the nearest pixel, halves away from zero: 0.5 of 601 is 300.5 and gives 301.
int pixels(double fraction, int size)
{
    return int(std::lround(fraction * size));
}
} // namespace

// The panel's place and size are fractions of the window, the same on both axes, so it stretches
// with the window. The far edge is rounded once from the sum, not added up from two rounded parts.
Rect consolePanel(const Shot& s)
{
    const double from = DebugConsole::kPanelPosition,
                 to = DebugConsole::kPanelPosition + DebugConsole::kPanelSize;
    return {pixels(from, s.width), pixels(from, s.height), pixels(to, s.width),
            pixels(to, s.height)};
}

Rect consoleMarker(const Shot& s)
{
    const Rect panel = consolePanel(s);
    return {panel.x0, panel.y0, panel.x0 + pixels(DebugConsole::kMarkerSize, s.width),
            panel.y0 + pixels(DebugConsole::kMarkerSize, s.height)};
}

// kCharHeight is in pixels, not a fraction, so the row keeps its height when the window is
// resized.
Rect consoleTextRow(const Shot& s)
{
    const Rect panel = consolePanel(s);
    return {panel.x0, panel.y0, panel.x1, panel.y0 + int(DebugConsole::kCharHeight)};
}

bool consoleOpen(const Shot& s)
{
    // The marker and the text cover some of the blue, so two fifths is enough: a panel of 400 by
    // 300 needs more than 48000 blueish pixels.
    return s.width > 0 && s.count(consolePanel(s), isBlueish) > consolePanel(s).area() * 2 / 5;
}

Program::Program(const std::function<void(const std::string&)>& prepare,
                 const std::string& folderName)
{
    // An array and not a literal, because mkdtemp writes the chosen name over the Xs.
    char pattern[] = "/tmp/vellicor-e2e-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot make a temporary folder");
    mTop = pattern;
    mDir = folderName.empty() ? mTop : mTop + "/" + folderName;
    // The /. copies what is in the folder, hidden files included, and not the folder itself. The
    // old log goes, so that one found later comes from this run.
    shell("mkdir -p " + quote(mDir) + " && cp -r " + quote(platform().appDir() + "/.") + " " +
          quote(mDir) + " && rm -f " + quote(mDir + "/Ogre.log"));
    // Always start from the shipped settings, whatever a developer chose.
    shell("cp " + quote(std::string(VELLICOR_SOURCE_DIR) + "/config/ogre_d.cfg") + " " +
          quote(mDir + "/ogre_d.cfg"));
    // Comes after the copies, so that the hook's changes are the ones the program sees.
    if (prepare)
        prepare(mDir);
    // The handler belongs to the whole process and stays set after this object is gone.
    // screenshot() and findWindow() rely on it when a window closes under them.
    XSetErrorHandler(ignoreXErrors);
}

// The program is ended and collected before its folder is removed, so that it cannot write there
// meanwhile. Setting VELLICOR_KEEP_TEMP, to any value, keeps the folder for a look afterwards.
Program::~Program()
{
    if (mPid > 0 && running())
    {
        kill(mPid, SIGKILL);
        waitpid(mPid, nullptr, 0);
    }
    if (!getenv("VELLICOR_KEEP_TEMP"))
        shell("rm -rf " + quote(mTop));
}

void Program::start(bool withDisplay, const std::string& wrapper, const std::string& arguments)
{
    // The arguments are appended as they stand, so the caller quotes whatever the shell must not
    // split or expand.
    startIn(mDir, platform().command(wrapper) + (arguments.empty() ? "" : " " + arguments),
            withDisplay);
}

void Program::startFrom(const std::string& workingFolder, const std::string& wrapper)
{
    startIn(workingFolder, platform().commandByPath(mDir, wrapper), true);
}

// Returns as soon as the child is forked. A failure to launch shows only later, as exit status 126
// (no such working folder) or 127 (the command could not be run).
void Program::startIn(const std::string& workingFolder, const std::string& command,
                      bool withDisplay)
{
    // Full paths, so the child's chdir does not move the files. Each start empties them again.
    const std::string outName = mDir + "/stdout.txt", errName = mDir + "/stderr.txt";
    mStatus = -1; // a program may be started again once it has ended
    mPid = fork();
    if (mPid == 0)
    {
        // _exit and not exit: the child is a copy of the test process and must not run its exit
        // handlers or flush its buffered output a second time.
        if (chdir(workingFolder.c_str()) != 0)
            _exit(126);
        int in = open("/dev/null", O_RDONLY);
        int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Changes the child's environment only; the tests keep their display.
        if (!withDisplay)
            unsetenv("DISPLAY");
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
}

unsigned long Program::waitForWindow(const std::string& title, Seconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end)
    {
        // Looks for the window before asking whether the program still runs. A program that was
        // never started or has ended gives 0 without waiting for the timeout.
        if (Window w = findWindow(DefaultRootWindow(display()), title))
            return w;
        if (!running())
            return 0;
        pause(0.1);
    }
    return 0;
}

bool Program::windowExists(const std::string& title)
{
    return findWindow(DefaultRootWindow(display()), title) != 0;
}

// A missing dialog fails the test but leaves only this function; the caller goes on.
void Program::accept()
{
    const unsigned long dialog = waitForWindow(platform().dialogTitle());
    ASSERT_NE(dialog, 0u) << "the settings dialog never appeared";
    platform().acceptDialog(dialog);
}

void Program::cancel()
{
    const unsigned long dialog = waitForWindow(platform().dialogTitle());
    ASSERT_NE(dialog, 0u) << "the settings dialog never appeared";
    platform().cancelDialog(dialog);
}

// Gives 0, with no test failure of its own, when either window does not come. The timeout applies
// to each wait separately, so the call can take about twice as long.
unsigned long Program::acceptAndWaitForScene(Seconds timeout)
{
    const unsigned long dialog = waitForWindow(platform().dialogTitle(), timeout);
    if (!dialog)
        return 0;
    platform().acceptDialog(dialog);
    const unsigned long window = waitForWindow("OGRE Render Window", timeout);
    if (window)
    {
        pointAt(window);
        pause(1.0); // the first frames: resources load, the keyboard is bound
    }
    return window;
}

void Program::focus(unsigned long window)
{
    platform().focus(window);
}

void Program::pointAt(unsigned long window, int x, int y)
{
    // The pointer moves first because focus() expects it to be inside the window. The position is
    // measured from the window's own corner.
    shell("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
          std::to_string(y));
    platform().focus(window);
}

// Grave also hides an open console, so each press gets the whole of perTry to show its effect
// before the next one could undo it.
bool Program::openConsole(unsigned long window, Seconds perTry, int tries)
{
    for (int i = 0; i < tries && running(); ++i)
    {
        keys("grave");
        // waitForShot also returns when time runs out, so its last picture has to be tested again.
        if (consoleOpen(waitForShot(window, consoleOpen, perTry)))
            return true;
    }
    return false;
}

void Program::keys(const std::string& keyNames)
{
    platform().keys(keyNames);
}

void Program::type(const std::string& text)
{
    platform().type(text);
}

// The X server holds the key down until keyUp, even if the program ends first, so each call needs
// its partner.
void Program::keyDown(const std::string& keyName)
{
    shell("xdotool keydown " + keyName);
}

void Program::keyUp(const std::string& keyName)
{
    shell("xdotool keyup " + keyName);
}

void Program::requestClose(unsigned long window)
{
    xevents::requestClose(window);
}

// Does not wait for the new size; a test that depends on it should poll with waitForShot.
void Program::resize(unsigned long window, int width, int height)
{
    shell("xdotool windowsize " + std::to_string(window) + " " + std::to_string(width) + " " +
          std::to_string(height));
}

// Gives an empty shot when the window is gone or cannot be read, for instance because it is not
// viewable.
Shot Program::screenshot(unsigned long window)
{
    Shot shot;
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(display(), window, &attrs))
        return shot;
    XImage* image = XGetImage(display(), window, 0, 0, unsigned(attrs.width),
                              unsigned(attrs.height), AllPlanes, ZPixmap);
    if (!image)
        return shot;
    shot.width = attrs.width;
    shot.height = attrs.height;
    shot.pixels.resize(std::size_t(shot.width) * shot.height);
    // The mask drops whatever lies above the 24 colour bits, so that equal colours compare equal
    // and black is exactly 0.
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            shot.pixels[std::size_t(y) * shot.width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    XDestroyImage(image);
    return shot;
}

// Takes at least one picture, even with a timeout of zero. When time runs out or the program ends,
// the result may not satisfy pred, so callers check it.
Shot Program::waitForShot(unsigned long window, const std::function<bool(const Shot&)>& pred,
                          Seconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    Shot shot = screenshot(window);
    while (!pred(shot) && std::chrono::steady_clock::now() < end && running())
    {
        pause(0.2);
        shot = screenshot(window);
    }
    return shot;
}

void Program::sendSignal(int signalNumber)
{
    // Without the check, the -1 of a program never started would make kill signal every process
    // the user may signal.
    if (mPid > 0)
        kill(mPid, signalNumber);
}

// Asks without blocking. waitpid hands out a child's status only once, so it is kept in mStatus,
// and later calls answer from there.
bool Program::running()
{
    if (mPid <= 0 || mStatus != -1)
        return false;
    int status = 0;
    if (waitpid(mPid, &status, WNOHANG) == mPid)
    {
        // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
        mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

// A program that was never started also gives -1. The last running() call catches an end that fell
// within the final pause.
int Program::waitExit(Seconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (running() && std::chrono::steady_clock::now() < end)
        pause(0.1);
    return running() ? -1 : mStatus;
}

int Program::holdEscapeUntilExit(Seconds timeout)
{
    keyDown("Escape");
    const int status = waitExit(timeout);
    keyUp("Escape"); // or the server keeps it down for the next test
    return status;
}

std::string Program::stdoutText() const
{
    return readFile(mDir + "/stdout.txt");
}

std::string Program::stderrText() const
{
    return readFile(mDir + "/stderr.txt");
}

// Blocks until the command is done. Gives -1 when the shell could not be started or was ended by a
// signal.
int shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as empty. For a running program's output this is what it has
// written so far.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    // Replaces any earlier content. The temporary stream closes at the end of the statement, so
    // the file is complete on return.
    std::ofstream(path, std::ios::binary) << text;
}

Session::Session()
{
    app.start();
    // Stays 0 when the dialog or the render window never came; the constructor does not fail the
    // test itself.
    window = app.acceptAndWaitForScene();
}

// app is destroyed after this body, so its folder and process are still there for the Escape.
Session::~Session()
{
    if (app.running())
    {
        EXPECT_EQ(app.holdEscapeUntilExit(), 0);
    }
}

// Goes to whatever has the focus, so the console must already be open.
void Session::run(const std::string& line)
{
    app.type(line);
    app.keys("Return");
}

// The whole output so far is searched, so the marker must be one that no earlier line has printed,
// or the wait ends before this line has run.
Shot Session::showAfter(const std::string& line, const std::string& marker,
                        const std::function<bool(const Shot&)>& pred)
{
    run(line);
    if (!waitForOutput(marker))
    {
        ADD_FAILURE() << "\"" << marker << "\" was never printed; standard output:\n"
                      << app.stdoutText();
        return {};
    }
    app.keys("grave");
    return app.waitForShot(window, pred);
}

// Keeps the pointer and not a copy: the name must outlive this object, as a literal does.
Variable::Variable(const char* name, const std::string& value) : mName(name)
{
    setenv(name, value.c_str(), 1);
}

Variable::~Variable()
{
    // A value the variable had before is not brought back.
    unsetenv(mName);
}

// Waits about 20 seconds, 200 rounds of 0.1, while the program runs. Once it has ended, waitExit
// returns at once and the remaining rounds pass quickly.
bool Session::waitForOutput(const std::string& marker, int times)
{
    for (int i = 0; i < 200; ++i)
    {
        const std::string out = app.stdoutText();
        int seen = 0;
        // Moves on by one character, so overlapping markers count too: "aa" is seen twice in
        // "aaa".
        for (auto p = out.find(marker); p != std::string::npos; p = out.find(marker, p + 1))
            ++seen;
        if (seen >= times)
            return true;
        app.waitExit(Seconds(0.1));
    }
    return false;
}

OtherWindow::OtherWindow()
{
    // A connection of its own makes the X server treat this window as another program's.
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        throw std::runtime_error("the tests need DISPLAY to name their own Xvfb");
    mDisplay = d;
    mWindow = XCreateSimpleWindow(d, DefaultRootWindow(d), 900, 50, 200, 200, 0, 0, 0);
    XStoreName(d, mWindow, "Another program");
    XSelectInput(d, mWindow, KeyPressMask | ExposureMask);
    XMapWindow(d, mWindow);
    // Sends the requests out now; otherwise they could sit in Xlib's buffer while the loop waits.
    XSync(d, False);
    for (int i = 0; i < 50; ++i) // until it is viewable, so that it can take the focus
    {
        XWindowAttributes attrs;
        if (XGetWindowAttributes(d, mWindow, &attrs) && attrs.map_state == IsViewable)
            break;
        pause(0.1);
    }
}

OtherWindow::~OtherWindow()
{
    Display* d = static_cast<Display*>(mDisplay);
    XDestroyWindow(d, mWindow);
    XCloseDisplay(d);
}

// Takes the waiting events without blocking and adds to the total of earlier calls. Expose events
// are removed from the queue but add 0.
int OtherWindow::keyPresses()
{
    Display* d = static_cast<Display*>(mDisplay);
    XEvent event;
    while (XCheckWindowEvent(d, mWindow, KeyPressMask | ExposureMask, &event))
        mKeyPresses += event.type == KeyPress;
    return mKeyPresses;
}

// Tries the grab from a new connection and gives it back at once. It fails while another client
// holds the keyboard, and also when there is no display.
bool keyboardCanBeGrabbed()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const int result =
        XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XUngrabKeyboard(d, CurrentTime);
    XCloseDisplay(d);
    return result == GrabSuccess;
}

WindowManager::WindowManager()
{
    mPid = fork();
    if (mPid == 0)
    {
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        // Reached when openbox cannot be run. The parent then waits out its 10 seconds and
        // running() stays false.
        _exit(127);
    }
    // Running once it has announced itself on the root window.
    const Atom check = XInternAtom(display(), "_NET_SUPPORTING_WM_CHECK", False);
    for (int i = 0; i < 100 && !mRunning; ++i)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display(), DefaultRootWindow(display()), check, 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data)
        {
            // One unit of 32 bits was asked for, room for a single window id; a property of
            // another type gives a count of 0.
            mRunning = count == 1;
            XFree(data);
        }
        if (!mRunning)
            pause(0.1);
    }
}

// Waits for openbox to end before removing the property, so that it cannot be set again
// afterwards.
WindowManager::~WindowManager()
{
    if (mPid > 0)
    {
        kill(mPid, SIGTERM);
        waitpid(mPid, nullptr, 0);
    }
    // The property outlives openbox on this server; the next test must not take it for a
    // running window manager.
    XDeleteProperty(display(), DefaultRootWindow(display()),
                    XInternAtom(display(), "_NET_SUPPORTING_WM_CHECK", False));
    // Makes sure the server has dealt with the removal before the next test looks.
    XSync(display(), False);
}
