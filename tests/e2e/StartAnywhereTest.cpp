#include "Harness.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Started from anywhere: by its full path from another working folder, from
// a folder named beyond ASCII, with Lua's files named beyond ASCII too; and
// a program that waits for nothing uses next to no processor.

namespace
{
// A fresh folder to start the program from, gone at the end.
class OtherFolder
{
public:
    OtherFolder()
    {
        char pattern[] = "/tmp/vellicor-elsewhere-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("cannot make a temporary folder");
        mPath = pattern;
    }
    ~OtherFolder()
    {
        if (!getenv("VELLICOR_KEEP_TEMP"))
            shell("rm -rf '" + mPath + "'");
    }
    const std::string& path() const { return mPath; }

private:
    std::string mPath;
};

bool exists(const std::string& path)
{
    struct stat s = {};
    return stat(path.c_str(), &s) == 0;
}

std::string baseName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

bool cubeDrawn(const Shot& x)
{
    return x.countLitColumns(370, 430) > 1000;
}

bool waitFor(Program& app, const std::string& text, Seconds timeout = Seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (app.stdoutText().find(text) == std::string::npos)
    {
        if (std::chrono::steady_clock::now() > end || !app.running())
            return app.stdoutText().find(text) != std::string::npos;
        app.waitExit(Seconds(0.1));
    }
    return true;
}

const char* const kBeyondAscii = "Café 草图"; // é in the ANSI code page, 草 in none of them
} // namespace

// Started by its full path, the program finds its own files beside it and
// writes its log there, while Lua's relative names (LUA_INIT's file) count
// from the working folder.
TEST(StartAnywhere, ByFullPathFromAnotherFolder)
{
    struct Case
    {
        const char* name;
        const char* folderName; // the program's folder; empty: a plain one
    };
    for (const Case& c : {Case{"a plain folder", ""}, Case{"a folder beyond ASCII", kBeyondAscii}})
    {
        SCOPED_TRACE(c.name);
        OtherFolder elsewhere;
        writeFile(elsewhere.path() + "/here.lua",
                  "createObject('cube.mesh', 'box') print('@@from-working-folder')\n");
        Variable init("LUA_INIT_5_2", "@here.lua");
        Program app({}, c.folderName);
        app.startFrom(elsewhere.path());
        const unsigned long window = app.acceptAndWaitForScene();
        ASSERT_NE(window, 0u) << app.stderrText();
        EXPECT_TRUE(waitFor(app, "@@from-working-folder")) << app.stdoutText();
        const Shot shot = app.waitForShot(window, cubeDrawn);
        EXPECT_TRUE(cubeDrawn(shot)) << "the cube's mesh was not found beside the program";
        shot.savePng(std::string(SHOT_DIR) + "/started-elsewhere-" +
                     (*c.folderName ? "beyond-ascii" : "plain") + ".png");
        EXPECT_EQ(app.holdEscapeUntilExit(), 0);
        EXPECT_NE(readFile(app.dir() + "/Ogre.log").find("OGRE Shutdown"), std::string::npos)
            << "no log beside the program";
        EXPECT_FALSE(exists(elsewhere.path() + "/Ogre.log")) << "a log in the working folder";
    }
}

// With the start-up files in neither folder, the box names the file and
// both folders it was looked for in, before any dialog; the folders' names
// come out whole, whatever their characters.
TEST(StartAnywhere, MissingStartupFileNamesBothFoldersBeforeTheDialog)
{
    OtherFolder elsewhere;
    Program app([](const std::string& dir)
                { shell("rm '" + dir + "/plugins_d.cfg' '" + dir + "/resources_d.cfg'"); },
                kBeyondAscii);
    app.startFrom(elsewhere.path());
    const unsigned long box = app.waitForWindow(kErrorCaption);
    ASSERT_NE(box, 0u) << app.stderrText();
    EXPECT_FALSE(app.dialogShown()) << "the dialog came first";
    const std::string err = app.stderrText();
    for (const std::string& part :
         {std::string("plugins_d.cfg is missing"), std::string("resources_d.cfg is missing"),
          baseName(elsewhere.path()) + " (the working folder)",
          std::string(kBeyondAscii) + " (the program's folder)"})
        EXPECT_NE(err.find(part), std::string::npos) << "\"" << part << "\" is not in\n" << err;
    app.pointAt(box, 20, 20);
    app.keys("Return");
    EXPECT_EQ(app.waitExit(), 0);
}

// Lua's file functions, watch and LUA_INIT's file take names beyond ASCII,
// as typed, in UTF-8: dofile, loadfile, require's search, io.open for
// writing, os.rename and os.remove, and a watched file run on every save.
TEST(StartAnywhere, LuaFilesNamedBeyondAscii)
{
    OtherFolder elsewhere;
    const std::string folder = elsewhere.path() + "/Zoë/草图";
    shell("mkdir -p '" + folder + "'");
    writeFile(folder + "/init.lua",
              "print('@@init')\n"
              "dofile('Zoë/草图/part.lua')\n"
              "assert(loadfile('Zoë/草图/loaded.lua'))()\n"
              "package.path = 'Zoë/草图/?.lua;' .. package.path\n"
              "print('@@require', require('modulé').value)\n"
              "local f = assert(io.open('Zoë/草图/écrit.txt', 'w')) f:write('hello') f:close()\n"
              "local g = assert(io.open('Zoë/草图/gone.txt', 'w')) g:close()\n"
              "assert(os.rename('Zoë/草图/gone.txt', 'Zoë/草图/renamé.txt'))\n"
              "assert(os.remove('Zoë/草图/renamé.txt'))\n"
              "watch('Zoë/草图/watched.lua')\n");
    writeFile(folder + "/part.lua", "print('@@dofile')\n");
    writeFile(folder + "/loaded.lua", "print('@@loadfile')\n");
    writeFile(folder + "/modulé.lua", "return { value = 'found' }\n");
    writeFile(folder + "/watched.lua", "print('@@watched', 1)\n");
    Variable init("LUA_INIT_5_2", "@Zoë/草图/init.lua");
    Program app({}, kBeyondAscii);
    app.startFrom(elsewhere.path());
    const unsigned long window = app.acceptAndWaitForScene();
    ASSERT_NE(window, 0u) << app.stderrText();
    for (const char* marker :
         {"@@init", "@@dofile", "@@loadfile", "@@require\tfound", "@@watched\t1"})
        EXPECT_TRUE(waitFor(app, marker)) << marker << " is not in\n" << app.stdoutText();
    EXPECT_EQ(readFile(folder + "/écrit.txt"), "hello") << "io.open wrote elsewhere";
    EXPECT_FALSE(exists(folder + "/renamé.txt")) << "os.remove left it";
    // Saved by a new file renamed over the old, as most editors save.
    writeFile(folder + "/watched.lua.new", "print('@@watched', 2)\n");
    ASSERT_EQ(std::rename((folder + "/watched.lua.new").c_str(), (folder + "/watched.lua").c_str()),
              0);
    EXPECT_TRUE(waitFor(app, "@@watched\t2")) << "the save did not run\n" << app.stdoutText();
    ASSERT_TRUE(app.openConsole(window));
    app.type("print('@@error', lastError())");
    app.keys("Return");
    EXPECT_TRUE(waitFor(app, "@@error")) << app.stdoutText();
    EXPECT_EQ(app.stdoutText().find("@@error\t"), std::string::npos) << "something failed\n"
                                                                     << app.stdoutText();
    EXPECT_EQ(app.holdEscapeUntilExit(), 0);
}

namespace
{
// Processor time (user and system) of one process so far, in seconds.
double processorSeconds(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
    {
        if (i == 14)
            utime = std::stod(field);
        if (i == 15)
            stime = std::stod(field);
    }
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The program's process, and under Wine the Wine server, which does the
// system's side of the program's calls: what the program costs the machine.
// Wine's own services (a device host polls about 0.014 of a core with no
// program running at all) are not the program's, and are shown apart.
struct Processes
{
    std::vector<std::string> program, services;
};

Processes processesOf(int pid)
{
    Processes found;
    found.program.push_back(std::to_string(pid));
    const char* prefix = getenv("WINEPREFIX");
    if (!onWindows() || !prefix)
        return found;
    const std::string mark = std::string("WINEPREFIX=") + prefix;
    const std::string self = std::to_string(getpid());
    if (DIR* proc = opendir("/proc"))
    {
        while (const dirent* entry = readdir(proc))
        {
            const std::string name = entry->d_name;
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
                name == found.program[0] || name == self)
                continue;
            std::ifstream environ("/proc/" + name + "/environ");
            std::string all((std::istreambuf_iterator<char>(environ)),
                            std::istreambuf_iterator<char>());
            std::istringstream variables(all);
            bool ours = false;
            for (std::string variable; !ours && std::getline(variables, variable, '\0');)
                ours = variable == mark;
            if (!ours)
                continue;
            std::ifstream comm("/proc/" + name + "/comm");
            std::string command;
            std::getline(comm, command);
            (command.rfind("wineserver", 0) == 0 ? found.program : found.services).push_back(name);
        }
        closedir(proc);
    }
    return found;
}

// Processor time of each process over the call, in cores, printed.
double coresOf(const std::vector<std::string>& pids, const std::vector<double>& before,
               double seconds, const char* what)
{
    double cores = 0;
    for (std::size_t i = 0; i < pids.size(); ++i)
    {
        const double own = (processorSeconds(pids[i]) - before[i]) / seconds;
        cores += own;
        std::ifstream name("/proc/" + pids[i] + "/comm");
        std::string comm;
        std::getline(name, comm);
        std::printf("  %s %s (%s): %.4f of a core\n", what, pids[i].c_str(), comm.c_str(), own);
    }
    return cores;
}

std::vector<double> timesOf(const std::vector<std::string>& pids)
{
    std::vector<double> times;
    for (const std::string& pid : pids)
        times.push_back(processorSeconds(pid));
    return times;
}
} // namespace

// An empty scene with the console hidden waits between frames instead of
// spinning until the next is due. The goal, 0.03 of a core (about 0.025
// on Linux and under Wine on an unloaded machine, docs/benchmarks.md), is
// a benchmark's figure. The same build measures 0.03 one hour and 0.07 the
// next on the same idle virtual machine (program and wineserver), so the
// ceiling leaves room for that and still fails the frame wait that spun
// (0.10 to 0.14 of a core under Wine when the wait measured 0.03).
TEST(StartAnywhere, IdleProgramWaitsInsteadOfSpinning)
{
    constexpr double kCeiling = 0.085;
    Program app;
    app.start();
    const unsigned long window = app.acceptAndWaitForScene();
    ASSERT_NE(window, 0u) << app.stderrText();
    app.waitExit(Seconds(3)); // past start-up's own work
    const Processes processes = processesOf(app.pid());
    const std::vector<double> program = timesOf(processes.program);
    const std::vector<double> services = timesOf(processes.services);
    const auto start = std::chrono::steady_clock::now();
    app.waitExit(Seconds(10));
    const double seconds = Seconds(std::chrono::steady_clock::now() - start).count();
    const double cores = coresOf(processes.program, program, seconds, "program");
    const double others = coresOf(processes.services, services, seconds, "Wine's services");
    RecordProperty("cores", std::to_string(cores));
    std::printf("idle: %.4f of a core (and Wine's services %.4f)\n", cores, others);
    EXPECT_LE(cores, kCeiling);
    EXPECT_EQ(app.holdEscapeUntilExit(), 0);
}
