#include "CaseTable.h"
#include "Harness.h"

#include "platform/CgroupMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <random>
#include <regex>
#include <unistd.h>

// What the program does with broken files beside it and with lines that try
// to break it. Start-up failures end in the error box and status 0; what is
// typed never ends the program (but os.exit and a second Ctrl-C, by design).

namespace
{
struct FileCase
{
    const char* name;
    std::function<void(const std::string& dir)> breakIt;
    const char* message;          // expected in the box's text; null when it starts normally
    const char* source = nullptr; // the source file the box names, relative to its tree
    bool beforeDialog = false;    // the box comes before the settings dialog
};

// The source file an engine exception names (" at FILE (line N)"), as the
// box shows it; empty when it names none.
std::string sourceFileNamed(const std::string& text)
{
    static const std::regex at(R"( at (\S+) \(line [0-9]+\))");
    std::smatch match;
    return std::regex_search(text, match, at) ? match[1].str() : std::string();
}

std::string garbage()
{
    std::mt19937 random(7);
    std::string bytes(4096, '\0');
    for (char& b : bytes)
        b = char(random());
    return bytes;
}

const std::string kMedia = "FileSystem=media/fonts\nFileSystem=media/materials\n"
                           "FileSystem=media/meshes\n";

std::vector<FileCase> fileCases()
{
    auto resources = [](std::string text)
    { return [text](const std::string& dir) { writeFile(dir + "/resources_d.cfg", text); }; };
    auto remove = [](std::string file)
    { return [file](const std::string& dir) { shell("rm " + dir + "/" + file); }; };
    return {
        {"resources_missing", remove("resources_d.cfg"), "resources_d.cfg is missing", nullptr,
         true},
        {"resources_empty", resources(""), "resources_d.cfg is empty", nullptr, true},
        {"plugins_missing", remove("plugins_d.cfg"), "plugins_d.cfg is missing", nullptr, true},
        {"plugins_empty", [](const std::string& dir) { writeFile(dir + "/plugins_d.cfg", ""); },
         "plugins_d.cfg is empty", nullptr, true},
        {"plugins_without_render_system",
         [](const std::string& dir) { writeFile(dir + "/plugins_d.cfg", "# no plug-ins\n"); },
         "No render system was loaded", nullptr, true},
        // Nothing in the list: the media are not found.
        {"resources_without_locations", resources("# nothing\n"),
         "Could not find material BlueSemiTran"},
        {"resources_garbage", resources(garbage()),
         "Cannot find an archive factory to deal with archive of type "},
        {"resources_unknown_archive_type", resources("[General]\nSpaceship=media\n"),
         "archive of type Spaceship"},
        {"resources_embedded_zip", resources("[General]\nEmbeddedZip=media.zip\n" + kMedia),
         "Archive type EmbeddedZip needs an archive built into the program",
         "app/ResourceLocations.cpp"},
        // Settings before any [group] header belong to the engine's unnamed
        // group; the media are still found.
        {"resources_without_sections", resources(kMedia), nullptr},
        {"resources_location_missing", resources("[General]\nFileSystem=no/such/folder\n" + kMedia),
         nullptr},
        {"resources_long_lines",
         resources("[General]\nFileSystem=" + std::string(100000, 'x') + "\n# " +
                   std::string(100000, '=') + "\n" + kMedia),
         nullptr},
        {"plugin_missing",
         [](const std::string& dir)
         { shell("echo Plugin=RenderSystem_Nowhere >> " + dir + "/plugins_d.cfg"); },
         "Could not load dynamic library"},
        {"font_definition_missing", remove("media/fonts/BlueHighwayBig.fontdef"),
         "Could not find font BlueHighwayBig"},
        {"font_file_missing", remove("media/fonts/DejaVuSansMono.ttf"),
         "Cannot locate resource DejaVuSansMono.ttf"},
        {"console_materials_missing", remove("media/materials/Console.material"),
         "Could not find material BlueSemiTran"},
    };
}

void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrokenFiles : public CaseTable<::testing::Test, FileCase>
{
};
} // namespace

// A failed start-up is shown in a box that stays until the user dismisses
// it, and the program then ends normally; the same text goes to standard
// error after the box's caption.
TEST_P(BrokenFiles, StartUpFailsWithTheBoxOrRunsNormally)
{
    Program app(GetParam().breakIt);
    app.start();
    if (GetParam().message)
    {
        // Some failures come before the dialog, some after it.
        unsigned long shown = 0;
        for (int i = 0; i < 300 && !shown && app.running(); ++i)
        {
            shown = app.waitForWindow(kErrorCaption, Seconds(0.1));
            if (!shown && app.dialogShown())
            {
                EXPECT_FALSE(GetParam().beforeDialog) << "the dialog came before the box";
                app.accept();
            }
        }
        ASSERT_NE(shown, 0u) << "no error box\n" << app.stderrText();
        EXPECT_EQ(app.waitExit(Seconds(1)), -1) << "the box must stay until dismissed";
        const std::string err = app.stderrText();
        const auto caption = err.find(kErrorCaption);
        ASSERT_NE(caption, std::string::npos) << err;
        EXPECT_NE(err.find(GetParam().message, caption), std::string::npos) << err;
        // A source file is named within its own tree, never by the folder
        // of the machine that built it (the engine's own build names it
        // "./OgreMain/...").
        const std::string file = sourceFileNamed(err.substr(caption));
        if (GetParam().source)
        {
            EXPECT_TRUE(file == GetParam().source || file == std::string("./") + GetParam().source)
                << "the box should name " << GetParam().source << "\n"
                << err;
        }
        EXPECT_TRUE(file.empty() || (file[0] != '/' && file.find(':') == std::string::npos))
            << "the box names a source file by an absolute path\n"
            << err;
        app.pointAt(shown, 20, 20);
        app.keys("Return");
        EXPECT_EQ(app.waitExit(), 0);
        return;
    }
    const unsigned long window = app.acceptAndWaitForScene();
    ASSERT_NE(window, 0u) << app.stderrText();
    EXPECT_TRUE(app.openConsole(window)) << "the console did not open";
    EXPECT_EQ(app.holdEscapeUntilExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Hostile, BrokenFiles, ::testing::ValuesIn(fileCases()), caseName);

namespace
{
// Ctrl+C held in the program's window for a moment, as a user presses it.
void pressCtrlC(Program& app)
{
    app.keyDown("Control_L");
    app.keyDown("c");
    app.waitExit(Seconds(0.3));
    app.keyUp("c");
    app.keyUp("Control_L");
}

bool boxDrawn(const Shot& x)
{
    return x.countLit({370, 250, 430, 350}) > 1000;
}
} // namespace

// Ctrl+C in the program's window stops a line that never ends, and then an
// onFrame that never returns, as Ctrl-C in a terminal does: the scene and
// the globals stay, and the key that stopped them types nothing (the next
// line runs as typed).
TEST(Hostile, CtrlCInTheWindowStopsARunawayLineAndOnFrame)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("createObject(\"cube.mesh\", \"box\") kept = \"yes\"");
    s.run("print(\"before\" .. \"-loop\") while true do end");
    ASSERT_TRUE(s.waitForOutput("before-loop"));
    s.app.waitExit(Seconds(0.5));
    pressCtrlC(s.app);
    s.run("print(\"after-line-\" .. kept)");
    EXPECT_TRUE(s.waitForOutput("after-line-yes"))
        << "the line was not stopped: " << s.app.stdoutText();

    s.run("function onFrame() print(\"in\" .. \"-frame\") while true do end end");
    ASSERT_TRUE(s.waitForOutput("in-frame"));
    s.app.waitExit(Seconds(0.5));
    pressCtrlC(s.app);
    s.run("print(\"after-frame-\" .. kept, onFrame)");
    EXPECT_TRUE(s.waitForOutput("after-frame-yes\tnil")) << "onFrame was not stopped and removed";
    EXPECT_TRUE(s.app.running());

    s.app.keys("grave");
    const Shot shot = s.app.waitForShot(s.window, boxDrawn);
    shot.savePng(std::string(SHOT_DIR) + "/ctrl-c-in-window.png");
    EXPECT_TRUE(boxDrawn(shot)) << "the scene was lost";
}

// An onFrame that loops inside the lookup of its own name, where the
// global table's __index runs: the guard stops it every frame and it
// starts again the next. One close request ends the program, cleanly.
TEST(Hostile, OneCloseRequestEndsAProgramStuckInOnFramesLookup)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("print(\"stuck\" .. \"-next\") setmetatable(_G, {__index=function(t,k) if k == "
          "\"onFrame\" then while true do end end end})");
    ASSERT_TRUE(s.waitForOutput("stuck-next"));
    s.app.waitExit(Seconds(1));
    ASSERT_TRUE(s.app.running());
    s.app.requestClose(s.window);
    EXPECT_EQ(s.app.waitExit(Seconds(5)), 0) << "one close request did not end it";
    EXPECT_EQ(s.app.stderrText().find("not responding"), std::string::npos)
        << "it ended without its teardown";
}

// Ctrl-C stops a line that never ends; the program renders on, with the
// scene and the Lua state as they were.
TEST(Hostile, CtrlCStopsARunawayLineAndKeepsTheScene)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("createObject(\"cube.mesh\", \"box\") kept = \"yes\"");
    s.run("print(\"before\" .. \"-loop\") while true do end");
    ASSERT_TRUE(s.waitForOutput("before-loop"));
    s.app.waitExit(Seconds(0.5));
    s.app.sendSignal(SIGINT);
    const Shot shot = s.showAfter("print(\"after-\" .. kept)", "after-yes",
                                  [](const Shot& x) {
                                      return x.countLit({370, 250, 430, 350}) > 1000;
                                  });
    EXPECT_GT(shot.countLit({370, 250, 430, 350}), 1000) << "the scene was lost";
}

TEST(Hostile, CtrlCWithNoLineRunningEndsTheProgramAsUsual)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.sendSignal(SIGINT);
    EXPECT_EQ(s.app.waitExit(), 128 + SIGINT);
}

TEST(Hostile, OsExitEndsAtOnceWithoutTeardown)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("os.exit()");
    EXPECT_EQ(s.app.waitExit(), 0);
    EXPECT_EQ(readFile(s.app.dir() + "/Ogre.log").find("OGRE Shutdown"), std::string::npos);
}

namespace
{
// Lines end as on Linux, or as on Windows (CR LF).
const char* const kLineEnds[] = {"\n", "\r\n"};

bool hasLine(const std::string& text, const std::string& line)
{
    for (const char* end : kLineEnds)
        if (text.find(line + end) != std::string::npos)
            return true;
    return false;
}

bool endsWithLine(const std::string& text, const std::string& line)
{
    for (const char* end : kLineEnds)
    {
        const std::string last = line + end;
        if (text.size() >= last.size() &&
            text.compare(text.size() - last.size(), last.size(), last) == 0)
            return true;
    }
    return false;
}

// The engine's root says "OGRE Shutdown" when it is deleted and, last of
// all, unregisters its material manager.
bool endsLikeANormalShutdown(const std::string& log)
{
    return log.find("*-*-* OGRE Shutdown") != std::string::npos &&
           endsWithLine(log, "Unregistering ResourceManager for type Material");
}

// Starts a line that never ends and waits until it runs.
void startRunawayLine(Session& s)
{
    s.app.keys("grave");
    s.run("print('loop' .. '-started') while true do end");
    ASSERT_TRUE(s.waitForOutput("loop-started"));
}
} // namespace

// Escape pressed for another program is not the user stopping this one:
// the runaway line goes on, and a line typed after it waits its turn.
TEST(Hostile, EscapeHeldInAnotherWindowLeavesARunawayLineRunning)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    startRunawayLine(s);
    {
        OtherWindow other;
        s.app.focus(other.id());
        s.app.keyDown("Escape");
        s.app.waitExit(Seconds(2)); // twenty looks at the keyboard
        s.app.keyUp("Escape");
    }
    s.app.focus(s.window);
    s.run("print('queued' .. '-line')");
    s.app.waitExit(Seconds(2));
    EXPECT_EQ(s.app.stdoutText().find("queued-line"), std::string::npos)
        << "Escape for another window stopped the line";
    EXPECT_TRUE(s.app.running());
    s.app.sendSignal(SIGINT); // the terminal's way still stops it
    EXPECT_TRUE(s.waitForOutput("queued-line")) << "the line typed after it was lost";
}

namespace
{
enum class Quit
{
    EscapeHeld, // as a user holds it, the program's window focused
    CloseRequest,
};

void PrintTo(Quit quit, std::ostream* os)
{
    *os << (quit == Quit::EscapeHeld ? "Escape held" : "close request");
}

struct FrozenCase
{
    const char* name;
    const char* before;           // run first; empty for none
    const char* line;             // keeps the window from answering; empty: quit when idle
    bool stopsInLua;              // the stop guard ends it, the usual teardown follows
    const char* frozen = nullptr; // printed when what freezes is not the line itself
};

const FrozenCase kFrozen[] = {
    {"runaway_line", "", "while true do end", true},
    {"runaway_line_after_a_line_that_set_a_hook", "debug.sethook(function() end, 'l')",
     "while true do end", true},
    // A watched file saved with a loop in it: it runs inside a frame.
    {"runaway_watched_file", "watch('w.lua')",
     "local f = io.open('w.lua', 'w') f:write(\"print('file' .. '-frozen') io.stdout:flush() "
     "while true do end\") f:close()",
     true, "file-frozen"},
    // Lua runs finalizers with its hooks off: no stop inside Lua reaches them.
    {"looping_finalizer_during_a_line", "",
     "setmetatable({}, {__gc = function() while true do end end}) collectgarbage()", false},
    // Closing the Lua state at exit runs it.
    {"looping_finalizer_alive_at_quit",
     "keepme = setmetatable({}, {__gc = function() while true do end end})", "", false},
    // Calls inside C, between two Lua instructions.
    {"backtracking_string_find", "",
     "print(string.find(('a'):rep(32), ('a?'):rep(32) .. ('a'):rep(32) .. 'b'))", false},
    {"os_execute", "", "os.execute('sleep 30')", false},
};

class FrozenWindow : public ::testing::TestWithParam<std::tuple<FrozenCase, Quit>>
{
};
} // namespace

// Whatever keeps the window from answering, the user can end the program:
// a line the stop guard reaches is stopped and the program ends as always;
// anything else (a finalizer, a call inside C, an exit that does not end)
// is ended by the watchdog, without teardown, with one line on standard
// error.
TEST_P(FrozenWindow, EscapeHeldOrACloseRequestEndsTheProgramWithStatus0Within5s)
{
    const auto& [frozen, quit] = GetParam();
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    if (*frozen.before)
        s.run(frozen.before);
    s.run(std::string("print('line' .. '-started') ") + frozen.line);
    ASSERT_TRUE(s.waitForOutput("line-started"));
    if (frozen.frozen)
    {
        ASSERT_TRUE(s.waitForOutput(frozen.frozen)) << s.app.stdoutText();
    }
    int status = -1;
    if (quit == Quit::EscapeHeld)
        status = s.app.holdEscapeUntilExit(Seconds(5));
    else
    {
        s.app.requestClose(s.window);
        status = s.app.waitExit(Seconds(5));
    }
    EXPECT_EQ(status, 0) << (status == -1 ? "still running 5 s later" : "");
    const std::string log = readFile(s.app.dir() + "/Ogre.log");
    const bool watchdog = hasLine(s.app.stderrText(), "not responding: ended without teardown");
    if (frozen.stopsInLua)
    {
        EXPECT_FALSE(watchdog) << "the watchdog ended a line the stop guard can stop";
        EXPECT_TRUE(endsLikeANormalShutdown(log)) << log;
    }
    else
    {
        EXPECT_TRUE(watchdog) << s.app.stderrText();
        EXPECT_FALSE(endsLikeANormalShutdown(log)) << "no teardown is expected to complete";
        EXPECT_NE(log.find("Creating resource group"), std::string::npos)
            << "the engine's log was lost";
    }
}

INSTANTIATE_TEST_SUITE_P(Hostile, FrozenWindow,
                         ::testing::Combine(::testing::ValuesIn(kFrozen),
                                            ::testing::Values(Quit::EscapeHeld,
                                                              Quit::CloseRequest)),
                         [](const auto& info)
                         {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Quit::EscapeHeld ? "_Escape"
                                                                                 : "_Close");
                         });

// Against the real ceiling, a quarter of the memory the process may use: 16 MiB a
// step gets there in seconds (a minute on a busy machine), and the kernel
// never has to step in.
TEST(Hostile, ALineThatAllocatesWithoutEndFailsAndTheProgramGoesOn)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("kept = 'yes' createObject('cube.mesh', 'box')");
    s.run("local mb = ('x'):rep(2^20) t = {} for i = 1, 2^40 do t[i] = mb:rep(16) end");
    s.run("print('reached ' .. #t * 16 .. ' MiB') t = nil print('after-' .. kept)");
    bool back = false;
    for (int i = 0; i < 10 && !back && s.app.running(); ++i)
        back = s.waitForOutput("after-yes");
    EXPECT_TRUE(back) << "the program did not come back";
    const std::string out = s.app.stdoutText();
    const auto at = out.find("reached ");
    ASSERT_NE(at, std::string::npos) << out;
    const double reachedMiB = std::atof(out.c_str() + at + 8);
    double usable = double(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGE_SIZE);
    if (const std::optional<std::uint64_t> limit = cgroupMemoryLimit(""))
        usable = std::min(usable, double(*limit)); // a CI runner's, say
    const double quarterMiB = usable / 4 / (1 << 20);
    EXPECT_GT(reachedMiB, quarterMiB * 0.95) << "stopped well short of the ceiling";
    EXPECT_LE(reachedMiB, quarterMiB) << "went past the ceiling";
    ASSERT_TRUE(s.app.running());
    s.run("createObject('cube.mesh', 'moved') setPosition('moved', 25, 12, 0)");
    s.app.keys("grave");
    const auto built = [](const Shot& x)
    { return x.countLitColumns(370, 430) > 1000 && x.countLitColumns(160, 280) > 1000; };
    const Shot shot = s.app.waitForShot(s.window, built);
    shot.savePng(std::string(SHOT_DIR) + "/after-out-of-memory.png");
    EXPECT_TRUE(built(shot)) << "the scene was lost, or createObject no longer works";
}

// Inside a memory cgroup of 3 GiB (a container, a CI runner), on a machine
// with more: the ceilings follow the cgroup's limit, not the machine's, so
// neither a Lua line nor a loop of createObject gets the program killed by
// the kernel. Each line is followed by one that prints, with the scene
// still drawn.
TEST(InMemoryCgroup, TheCeilingsFollowTheCgroupsLimit)
{
#ifdef VELLICOR_SANITIZED
    GTEST_SKIP() << "AddressSanitizer's shadow and quarantine do not fit in the cgroup";
#endif
    const std::optional<std::uint64_t> limit = cgroupMemoryLimit("");
    if (!limit || *limit > (std::uint64_t(4) << 30))
        GTEST_SKIP() << "not inside a memory cgroup of a few GiB (tests/in-memory-cgroup.sh "
                        "makes one as root)";
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    // Right of and below the console's panel.
    s.run("createObject('cube.mesh', 'box') setPosition('box', -30, -25, 0)");
    // A frame drawn after the line that printed: the box, and the caption
    // back to the prompt alone.
    const auto drawnSince = [](const Shot& x)
    {
        Rect afterPrompt = consoleTextRow(x);
        afterPrompt.x0 += 70;
        afterPrompt.x1 = x.width;
        return x.countLit({560, 430, 680, 540}) > 1000 && x.count(afterPrompt, isWhiteish) == 0;
    };
    struct Step
    {
        const char* name;
        const char* line;
        const char* check; // prints the marker once the line has failed and the program goes on
        const char* marker;
    };
    const Step steps[] = {
        {"table", "t = {} for i = 1, 1e9 do t[i] = i end",
         "print('table-' .. (#t < 2^27 and 'stopped' or #t)) t = nil", "table-stopped"},
        {"string", "s = string.rep('x', 2^31 - 1)", "print('string-' .. tostring(s))",
         "string-nil"},
        {"scene", "for i = 1, 2e6 do createObject('cube.mesh', 'c' .. i) end",
         // behind the camera, so that the frames after do not draw them all
         "made = #objects() - 2 for i = 1, made do setPosition('c' .. i, 0, 0, -1000) end "
         "print('scene-' .. (made > 1e5 and made < 2e6 and 'stopped' or made))",
         "scene-stopped"},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        s.run(step.line);
        s.run(step.check);
        bool back = false;
        for (int i = 0; i < 10 && !back && s.app.running(); ++i)
            back = s.waitForOutput(step.marker);
        ASSERT_TRUE(back) << "the program did not come back: " << s.app.waitExit(Seconds(0)) << "\n"
                          << s.app.stdoutText();
        const Shot shot = s.app.waitForShot(s.window, drawnSince, Seconds(60));
        shot.savePng(std::string(SHOT_DIR) + "/cgroup-after-" + step.name + ".png");
        EXPECT_TRUE(drawnSince(shot)) << "the scene was lost";
    }
}

namespace
{
// A line of /proc/PID/status, in KiB: VmRSS now, VmHWM the most ever.
long statusKiB(int pid, const std::string& field)
{
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    const auto at = status.find(field + ":");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + field.size() + 1);
}
} // namespace

namespace
{
struct BigLine
{
    const char* name;
    const char* line; // holds at least `held` MiB for a moment, then lets go of it
    long heldMiB;
};

// One huge block (which the C library maps on its own), and many small ones
// (which it keeps in its heap unless told to give them back).
const BigLine kBigLines[] = {
    {"one_huge_string", "local s = string.rep('x', 2^30) .. 'y'", 2048},
    {"many_small_tables", "local t = {} for i = 1, 2^22 do t[i] = {i} end", 256},
};

class BigTemporaryLine : public CaseTable<::testing::Test, BigLine>
{
};
} // namespace

// A line that held a lot for a moment leaves an idle program holding what
// it held before: its garbage is collected and the C library gives the
// freed memory back.
TEST_P(BigTemporaryLine, GivesItsMemoryBack)
{
#ifdef VELLICOR_SANITIZED
    GTEST_SKIP() << "AddressSanitizer's allocator keeps freed memory in quarantine";
#endif
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("createObject('cube.mesh', 'box') print('warmed' .. '-up')");
    ASSERT_TRUE(s.waitForOutput("warmed-up"));
    s.app.waitExit(Seconds(1)); // the frames after a line settle
    const long before = statusKiB(s.app.pid(), "VmRSS");
    ASSERT_GT(before, 0);
    s.run(std::string(GetParam().line) + " print('big' .. '-line')");
    ASSERT_TRUE(s.waitForOutput("big-line"));
    s.run("print('next' .. '-line')");
    ASSERT_TRUE(s.waitForOutput("next-line"));
    EXPECT_GT(statusKiB(s.app.pid(), "VmHWM"), before + GetParam().heldMiB * 1024)
        << "the line held less than it should";
    const long after = statusKiB(s.app.pid(), "VmRSS");
    EXPECT_LE(after, before * 11 / 10)
        << "held " << before << " KiB before, " << after << " KiB after";
}

INSTANTIATE_TEST_SUITE_P(Hostile, BigTemporaryLine, ::testing::ValuesIn(kBigLines), caseName);

// For a line blocked outside Lua, where the first Ctrl-C cannot reach it.
TEST(Hostile, SecondCtrlCDuringOneLineEndsTheProgram)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    ASSERT_EQ(shell("mkfifo " + s.app.dir() + "/nobody-writes"), 0);
    s.app.keys("grave");
    s.run("print('waiting' .. '-on-fifo') io.open('nobody-writes'):read()");
    ASSERT_TRUE(s.waitForOutput("waiting-on-fifo"));
    s.app.sendSignal(SIGINT);
    EXPECT_EQ(s.app.waitExit(Seconds(1)), -1) << "the first Ctrl-C ended the program";
    s.app.sendSignal(SIGINT);
    EXPECT_EQ(s.app.waitExit(), 128 + SIGINT);
}

// What a line does to the scene functions themselves, or to the scene while
// they hand it to Lua, leaves the program running: a forged upvalue, then
// finalizers that destroy the nodes objects() is listing (under the
// sanitizer build, freed memory read would end the program here).
TEST(Hostile, ForgedUpvaluesAndFinalizersDuringObjectsLeaveItRunning)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("createObject('cube.mesh', 'm')");
    s.run("debug.setupvalue(setPosition, 1, io.stdout) setPosition('m', 1, 2, 3)");
    s.run("print('forged-' .. table.concat({getPosition('m')}, ','))");
    EXPECT_TRUE(s.waitForOutput("forged-1,2,3")) << s.app.stdoutText();
    s.run("for i=1,3000 do createObject('cube.mesh','node-with-a-long-name-'..i) end k=0 "
          "holder={} for i=1,3000 do holder[i]=setmetatable({}, {__gc=function() k=k+1 "
          "destroyObject('node-with-a-long-name-'..k) end}) end");
    s.run("holder=nil for j=1,300 do local t=objects() end");
    s.run("print('listed-' .. #objects() + k)");
    EXPECT_TRUE(s.waitForOutput("listed-3002")) << s.app.stdoutText(); // with m and the camera
    EXPECT_TRUE(s.app.running());
}

namespace
{
struct FinalizerCase
{
    const char* name;
    const char* init;    // LUA_INIT_5_2; empty: unset
    const char* watched; // the text of watched.lua, which a line watches; empty: none
    std::vector<std::string> lines;
    const char* source; // what lastError() names afterwards
};

void PrintTo(const FinalizerCase& c, std::ostream* os)
{
    *os << c.name;
}

class RaisingFinalizers : public CaseTable<::testing::Test, FinalizerCase>
{
};
} // namespace

// A finalizer that raises is an error like any other wherever it runs: the
// program goes on with its scene, the next line prints, and lastError()
// says where it struck. Before, the one at a frame's start aborted the
// program (Lua's panic, status 134).
TEST_P(RaisingFinalizers, AreErrorsAndTheProgramGoesOn)
{
    const FinalizerCase& c = GetParam();
    if (*c.init)
        setenv("LUA_INIT_5_2", c.init, 1);
    Program app(
        [&c](const std::string& dir)
        {
            if (*c.watched)
                writeFile(dir + "/watched.lua", c.watched);
        });
    app.start();
    unsetenv("LUA_INIT_5_2");
    const unsigned long window = app.acceptAndWaitForScene();
    ASSERT_NE(window, 0u) << app.stderrText();
    ASSERT_TRUE(app.openConsole(window));
    for (const std::string& line : c.lines)
    {
        app.type(line);
        app.keys("Return");
    }
    app.waitExit(Seconds(1)); // frames, each of which would run what is left
    app.type("createObject('cube.mesh', 'box') print('after-' .. 'gc', select(2, lastError()))");
    app.keys("Return");
    for (int i = 0; i < 200 && app.stdoutText().find("after-gc") == std::string::npos; ++i)
        app.waitExit(Seconds(0.1));
    EXPECT_NE(app.stdoutText().find(std::string("after-gc\t") + c.source), std::string::npos)
        << app.stdoutText() << app.stderrText();
    EXPECT_EQ(app.stderrText().find("PANIC"), std::string::npos) << app.stderrText();
    app.keys("grave");
    const Shot shot = app.waitForShot(window, boxDrawn);
    shot.savePng(std::string(SHOT_DIR) + "/raising-finalizer-" + c.name + ".png");
    EXPECT_TRUE(boxDrawn(shot)) << "the scene was lost";
    // One more alive at quit: closing the state runs it, and the exit is
    // the usual one.
    app.keys("grave");
    app.type("keep = setmetatable({}, {__gc = function() error('boom at exit') end})");
    app.keys("Return");
    EXPECT_EQ(app.holdEscapeUntilExit(), 0);
    EXPECT_TRUE(endsLikeANormalShutdown(readFile(app.dir() + "/Ogre.log")));
    EXPECT_EQ(app.stderrText().find("PANIC"), std::string::npos) << app.stderrText();
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, RaisingFinalizers,
    ::testing::Values(
        FinalizerCase{"at_a_frames_start",
                      "",
                      "",
                      {"big = {} for i=1,10 do setmetatable({}, {__gc=function() error('boom') "
                       "end}) end pcall(collectgarbage) for i=1,1e6 do big[i]=i end",
                       "function onFrame() local t = {} for i = 1, 100 do t[i] = {} end end"},
                      "onFrame"},
        FinalizerCase{"during_LUA_INIT",
                      "setmetatable({}, {__gc = function() error('boom') end}) "
                      "collectgarbage('setpause', 0) local t = {} for i = 1, 1e5 do t[i] = {} end",
                      "",
                      {},
                      "init"},
        FinalizerCase{"during_a_watched_file",
                      "",
                      "setmetatable({}, {__gc = function() error('boom') end}) "
                      "collectgarbage('setpause', 0) local t = {} for i = 1, 1e5 do t[i] = {} end",
                      {"watch('watched.lua')"},
                      "watch"}),
    caseName);

// A window destroyed by another client (xdotool windowclose) is a close
// request that cannot be refused: status 0 and the usual teardown, also
// while a line runs that never ends. Before, Xlib's error (BadWindow) ended
// the program with status 1, and during the line nothing ended it.
TEST(Hostile, AWindowDestroyedByAnotherProgramEndsItAsACloseRequest)
{
    for (const bool runaway : {false, true})
    {
        SCOPED_TRACE(runaway ? "during a runaway line" : "idle");
        Session s;
        ASSERT_NE(s.window, 0u);
        if (runaway)
            startRunawayLine(s);
        shell("xdotool windowclose " + std::to_string(s.window));
        EXPECT_EQ(s.app.waitExit(Seconds(10)), 0) << s.app.stderrText();
        EXPECT_TRUE(endsLikeANormalShutdown(readFile(s.app.dir() + "/Ogre.log")))
            << "it ended without its teardown";
        EXPECT_EQ(s.app.stderrText().find("BadWindow"), std::string::npos) << s.app.stderrText();
    }
}

// Output piped into a reader that goes (`./vellicor | head -c 20`): the
// prints past it fail quietly, and the program goes on with its scene.
// Before, SIGPIPE ended it (status 141).
TEST(Hostile, OutputToAClosedPipeEndsNothing)
{
    Program app(
        [](const std::string& dir)
        {
            writeFile(dir + "/piped.sh", "\"$@\" | head -c 20 > head.txt\n"
                                         "status=${PIPESTATUS[0]}\n"
                                         "echo \"$status\" > status.txt\n"
                                         "exit \"$status\"\n");
        });
    app.start(true, "bash ./piped.sh");
    const unsigned long window = app.acceptAndWaitForScene();
    ASSERT_NE(window, 0u) << app.stderrText();
    ASSERT_TRUE(app.openConsole(window));
    app.type("for i = 1, 100 do print('more', i) end");
    app.keys("Return");
    app.waitExit(Seconds(1));
    app.type("for i = 1, 100 do print('more', i) end createObject('cube.mesh', 'box')");
    app.keys("Return");
    app.waitExit(Seconds(1));
    EXPECT_TRUE(app.running()) << "ended by the closed pipe: "
                               << readFile(app.dir() + "/status.txt");
    app.keys("grave");
    const Shot shot = app.waitForShot(window, boxDrawn);
    shot.savePng(std::string(SHOT_DIR) + "/closed-pipe.png");
    EXPECT_TRUE(boxDrawn(shot)) << "the line after the pipe closed did not run";
    EXPECT_EQ(readFile(app.dir() + "/head.txt"), std::string("more\t1\nmore\t2\nmore\t3"));
    EXPECT_EQ(app.holdEscapeUntilExit(), 0);
}

namespace
{
// The names in a folder, but . and ..
std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str()))
    {
        while (const dirent* entry = readdir(d))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(d);
    }
    return names;
}
} // namespace

// Ctrl-C's handler sets the hook on the Lua state, which only the thread
// running Lua may do: every other thread of the running program (the
// engine's workers, the graphics driver's, the watchdog) blocks SIGINT.
// Before, the main thread and two of the engine's workers did not.
TEST(Hostile, OnlyTheLuaThreadTakesCtrlC)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("createObject('cube.mesh', 'box') print('threads-' .. 'listed')");
    ASSERT_TRUE(s.waitForOutput("threads-listed"));
    const std::string tasks = "/proc/" + std::to_string(s.app.pid()) + "/task";
    std::vector<std::string> open, blocked;
    for (const std::string& tid : entriesOf(tasks))
    {
        const std::string status = readFile(tasks + "/" + tid + "/status");
        static const std::regex sigblk(R"(SigBlk:\s*([0-9a-f]+))");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(status, match, sigblk)) << status;
        const unsigned long long mask = std::stoull(match[1].str(), nullptr, 16);
        std::smatch name;
        std::regex_search(status, name, std::regex(R"(Name:\s*(\S*))"));
        const std::string who = tid + " (" + name[1].str() + ")";
        (mask & (1ull << (SIGINT - 1)) ? blocked : open).push_back(who);
    }
    ASSERT_GT(blocked.size(), 1u) << "the engine's and the watchdog's threads were not found";
    ASSERT_EQ(open.size(), 1u) << "threads that take SIGINT: " << ::testing::PrintToString(open);
    EXPECT_EQ(open[0].substr(0, open[0].find(' ')), std::to_string(s.app.pid()))
        << "SIGINT goes to a thread other than the one that runs Lua: " << open[0];
}

namespace
{
struct QuickStopCase
{
    const char* name;
    const char* before; // run first, with the box
    const char* line;   // never ends
};

void PrintTo(const QuickStopCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuickCtrlC : public CaseTable<::testing::Test, QuickStopCase>
{
};
} // namespace

// Ctrl+C pressed and let go at once (`xdotool key ctrl+c`: its four events
// within a millisecond) stops a runaway line: the press itself is read,
// not only the keyboard's state now and then. It stops a line of slow calls
// as soon: no count of instructions stands between the key and the stop.
// The key that stopped it types nothing, and the next line prints with the
// scene kept.
TEST_P(QuickCtrlC, StopsARunawayLine)
{
    const QuickStopCase& c = GetParam();
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run(std::string("createObject('cube.mesh', 'box') kept = 'yes' ") + c.before);
    s.run(std::string("print('loop' .. '-started') ") + c.line);
    ASSERT_TRUE(s.waitForOutput("loop-started"));
    s.app.waitExit(Seconds(0.5));
    shell("xdotool key ctrl+c");
    const Shot shot = s.showAfter("print('after-tap-' .. kept)", "after-tap-yes", boxDrawn);
    EXPECT_TRUE(s.app.running());
    shot.savePng(std::string(SHOT_DIR) + "/quick-ctrl-c-" + c.name + ".png");
    EXPECT_TRUE(boxDrawn(shot)) << "the scene was lost";
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, QuickCtrlC,
    ::testing::Values(QuickStopCase{"runaway_line", "", "while true do end"},
                      // Each objects() over 5,000 nodes takes about a millisecond:
                      // 100,000 instructions of it would take minutes.
                      QuickStopCase{"objects_over_5000_groups",
                                    "for i = 1, 5000 do createGroup('g' .. i) end",
                                    "while true do local t = objects() end"}),
    caseName);

namespace
{
struct InitCase
{
    const char* name;
    const char* chunk; // LUA_INIT_5_2
    bool close;        // the close request; otherwise Escape held
    bool watchdog;     // ended by the watchdog (no teardown); otherwise stopped, the usual exit
};

void PrintTo(const InitCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartupChunks : public CaseTable<::testing::Test, InitCase>
{
};
} // namespace

// LUA_INIT runs with the window open, under the stop guard and the
// watchdog: Escape held or a close request during the chunk ends the
// program with status 0 within seconds, with its teardown when the guard
// could stop the chunk, through the watchdog when it is stuck in C or in a
// finalizer. Before, the program ran on after the chunk, or nothing ended
// it.
TEST_P(StartupChunks, EscapeOrACloseRequestEndsTheProgram)
{
    const InitCase& c = GetParam();
    setenv("LUA_INIT_5_2", c.chunk, 1);
    Program app;
    app.start();
    unsetenv("LUA_INIT_5_2");
    app.accept();
    const unsigned long window = app.waitForWindow("OGRE Render Window");
    ASSERT_NE(window, 0u) << app.stderrText();
    app.pointAt(window);
    app.waitExit(Seconds(1)); // the chunk runs
    ASSERT_TRUE(app.running());
    const auto start = std::chrono::steady_clock::now();
    int status = -1;
    if (c.close)
    {
        app.requestClose(window);
        status = app.waitExit(Seconds(10));
    }
    else
        status = app.holdEscapeUntilExit(Seconds(10));
    const double took = Seconds(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(status, 0) << app.stderrText();
    EXPECT_LT(took, 6.0);
    const bool watchdog = hasLine(app.stderrText(), "not responding: ended without teardown");
    EXPECT_EQ(watchdog, c.watchdog) << app.stderrText();
    if (!c.watchdog)
    {
        EXPECT_TRUE(endsLikeANormalShutdown(readFile(app.dir() + "/Ogre.log")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, StartupChunks,
    ::testing::Values(
        InitCase{"busy_for_four_seconds_Escape",
                 "local t = os.clock() while os.clock() - t < 4 do end", false, false},
        InitCase{"busy_for_four_seconds_Close",
                 "local t = os.clock() while os.clock() - t < 4 do end", true, false},
        InitCase{"runaway_Escape", "while true do end", false, false},
        InitCase{"runaway_Close", "while true do end", true, false},
        InitCase{"looping_finalizer_Escape",
                 "setmetatable({}, {__gc = function() while true do end end}) collectgarbage()",
                 false, true},
        InitCase{"os_execute_Close", "os.execute('sleep 25')", true, true}),
    caseName);
