#include "Harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Working from a file beside the window: watch(path) runs it on every save,
// reset() gives each run an empty scene, and LUA_INIT brings helpers along
// from the start.

namespace
{
// How editors save: in place, or by writing a new file and renaming it over
// the old one (vim, VS Code, gedit, Notepad++).
void saveInPlace(const std::string& path, const std::string& text)
{
    writeFile(path, text);
}

void saveByRename(const std::string& path, const std::string& text)
{
    const std::string fresh = path + ".swp";
    writeFile(fresh, text);
    ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0) << "cannot rename over " << path;
}

bool cubeInCentre(const Shot& x)
{
    return x.countLitColumns(370, 430) > 1000 && x.countLitColumns(160, 280) == 0;
}
bool cubeOnLeft(const Shot& x)
{
    return x.countLitColumns(160, 280) > 1000 && x.countLitColumns(370, 430) == 0;
}

// What the program printed, its lines ended as on Linux (print ends them
// with CR LF on Windows).
std::string printed(const Program& app)
{
    std::string text = app.stdoutText();
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

// The sun's colour (1, 0.8, 0.2) at any brightness the light gives it.
bool isSunny(unsigned p)
{
    const int r = int(p >> 16), g = int(p >> 8 & 255), b = int(p & 255);
    return r > 40 && std::abs(g - r * 0.8) < 4 && std::abs(b - r * 0.2) < 4;
}

// The first Lua block of the README's "Working from a file".
std::string readmeSceneFile()
{
    const std::string readme = readFile(VELLICOR_SOURCE_DIR "/README.md");
    const auto part = readme.find("### Working from a file");
    const auto start = readme.find("```lua\n", part);
    const auto end = readme.find("```", start + 7);
    if (part == std::string::npos || start == std::string::npos || end == std::string::npos)
        return "";
    return readme.substr(start + 7, end - start - 7);
}

// What the question printed after its marker, up to the end of its line
// and the lines of its traceback: the text from the marker to the next
// marker or the end.
std::string answerAfter(const std::string& out, const std::string& marker)
{
    const auto at = out.find(marker);
    if (at == std::string::npos)
        return "";
    const auto next = out.find("@@", at + marker.size());
    return out.substr(at + marker.size(),
                      next == std::string::npos ? next : next - at - marker.size());
}
} // namespace

// One program run, one file, saved the ways editors save it; then the
// watch stopped, and a file watched before it exists.
TEST(FileWork, WatchRunsTheFileNowAndOnEverySave)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    const std::string scene = s.app.dir() + "/scene.lua";
    saveInPlace(scene, "reset()\ncreateObject(\"cube.mesh\", \"box\")\nprint(\"run-1\")\n");
    s.app.keys("grave");
    s.run("watch(\"scene.lua\")");
    ASSERT_TRUE(s.waitForOutput("run-1")) << "watch did not run the file at once";
    s.app.keys("grave");
    Shot shot = s.app.waitForShot(s.window, cubeInCentre);
    EXPECT_TRUE(cubeInCentre(shot)) << "the watched file's cube is not drawn";

    saveByRename(scene, "reset()\ncreateObject(\"cube.mesh\", \"box\")\n"
                        "setPosition(\"box\", 25, 0, 0)\nprint(\"run-2\")\n");
    ASSERT_TRUE(s.waitForOutput("run-2")) << "a save by rename was not run";
    shot = s.app.waitForShot(s.window, cubeOnLeft);
    EXPECT_TRUE(cubeOnLeft(shot)) << "the renamed file's scene is not drawn";
    shot.savePng(std::string(SHOT_DIR) + "/watched.png");

    saveInPlace(scene, "reset()\ncreateObject(\"cube.mesh\", \"box\")\nprint(\"run-3\")\n");
    ASSERT_TRUE(s.waitForOutput("run-3")) << "a save in place was not run";
    shot = s.app.waitForShot(s.window, cubeInCentre);
    EXPECT_TRUE(cubeInCentre(shot)) << "the file saved in place did not move the cube back";

    // An error: what the file did before it stays, lastError() says "watch".
    saveInPlace(scene, "reset()\ncreateObject(\"cube.mesh\", \"box\")\nsetPosition(\"box\", 25, 0, "
                       "0)\nprint(\"run-4\")\nerror(\"broken save\")\nprint(\"after-error\")\n");
    ASSERT_TRUE(s.waitForOutput("run-4"));
    shot = s.app.waitForShot(s.window, cubeOnLeft);
    EXPECT_TRUE(cubeOnLeft(shot)) << "what the file did before its error was undone";
    s.app.keys("grave");
    s.run("print(\"@@error\", lastError())");
    ASSERT_TRUE(s.waitForOutput("@@error"));
    const std::string error = answerAfter(printed(s.app), "@@error");
    EXPECT_NE(error.find("scene.lua:5: broken save"), std::string::npos) << error;
    EXPECT_NE(error.find("\twatch\n"), std::string::npos) << error;
    EXPECT_EQ(printed(s.app).find("after-error"), std::string::npos);

    // Stopped: a save runs nothing, and watch() has nothing to say. The
    // looks come every 0.25 s, so a second holds several.
    s.run("watch(nil)");
    s.run("print(\"@@stopped\", watch())");
    ASSERT_TRUE(s.waitForOutput("@@stopped"));
    saveInPlace(scene, "print(\"run-5\")\n");
    s.app.waitExit(Seconds(1.5));
    s.run("print(\"@@waited\")");
    ASSERT_TRUE(s.waitForOutput("@@waited"));
    EXPECT_EQ(printed(s.app).find("run-5"), std::string::npos) << "watch(nil) did not stop";
    EXPECT_EQ(answerAfter(printed(s.app), "@@stopped"), "\n");

    // A file that is not there yet runs once it is.
    s.run("watch(\"later.lua\")");
    s.run("print(\"@@watching\", watch())");
    ASSERT_TRUE(s.waitForOutput("@@watching"));
    EXPECT_EQ(answerAfter(printed(s.app), "@@watching"), "\tlater.lua\n");
    saveByRename(s.app.dir() + "/later.lua", "print(\"later-ran\")\n");
    EXPECT_TRUE(s.waitForOutput("later-ran")) << "a file that appeared later was not run";
    s.run("print(\"@@last\", lastError())");
    ASSERT_TRUE(s.waitForOutput("@@last"));
    EXPECT_NE(answerAfter(printed(s.app), "@@last").find("broken save"), std::string::npos)
        << "a good run of the watched file changed the last error";

    // The README's own file, saved over the watched one: a sun on a night
    // sky, its moon going round.
    const std::string file = readmeSceneFile();
    ASSERT_NE(file.find("reset()"), std::string::npos) << "no scene file in the README";
    saveByRename(s.app.dir() + "/later.lua", file);
    s.app.keys("grave");
    const auto sunAtNight = [](const Shot& x)
    {
        return x.width > 0 && x.at(2, 2) == 0x0d0d26 &&
               x.count(350, 250, 450, 350, [](unsigned p) { return isSunny(p); }) > 5000;
    };
    const Shot first = s.app.waitForShot(s.window, sunAtNight);
    ASSERT_TRUE(sunAtNight(first)) << "the README's scene is not drawn";
    const Shot later =
        s.app.waitForShot(s.window, [&](const Shot& x) { return differingPixels(x, first) > 500; });
    EXPECT_GT(differingPixels(later, first), 500) << "the README's moon does not go round";
    later.savePng(std::string(SHOT_DIR) + "/watched-readme.png");
}

// The camera moved, turned and hung under a node, a background, an onFrame
// and objects on objects: reset() leaves the scene as the program starts it,
// and keeps Lua's other globals and the watch.
TEST(FileWork, ResetPutsTheSceneBackAsAtStart)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    for (const char* line : {
             "C = 'PlayerCamNode' createObject('cube.mesh', 'b') createObject('torus.mesh', 'r')",
             "setParent('r', 'b') setColour('b', 1, 0, 0) setPosition('b', 0, 40, 0)",
             "setParent(C, 'b') setPosition(C, 10, 20, -60) setScale(C, 2, 2, 2)",
             "lookAt(C, 5, 5, 5) setBackground(0, 0.5, 0) kept = 7 watch('no.lua')",
             "createObject('sphere.mesh', 's') setParent('s', C)",
             "function onFrame() frames = (frames or 0) + 1 end",
         })
        s.run(line);
    s.app.keys("grave");
    Shot shot = s.app.waitForShot(s.window, [](const Shot& x) { return !allBlack(x); });
    ASSERT_FALSE(allBlack(shot)) << "the scene before the reset is not drawn";

    s.app.keys("grave");
    s.run("reset()");
    s.run("print(\"@@\" .. table.concat(objects(), \",\"), getParent(\"PlayerCamNode\"))");
    s.run("print(\"@@\", getPosition(\"PlayerCamNode\"))");
    s.run("print(\"@@\", getOrientation(\"PlayerCamNode\"))");
    s.run("print(\"@@\", getScale(\"PlayerCamNode\"))");
    s.run("print(\"@@\", onFrame, kept, watch())");
    ASSERT_TRUE(s.waitForOutput("@@", 5));
    const std::string out = printed(s.app);
    EXPECT_NE(out.find("@@PlayerCamNode\n"), std::string::npos) << out;
    EXPECT_NE(out.find("@@\t0\t0\t-100\n"), std::string::npos) << out;
    EXPECT_NE(out.find("@@\t180\t0\t0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("@@\t1\t1\t1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("@@\tnil\t7\tno.lua\n"), std::string::npos) << out;
    s.app.keys("grave");
    shot = s.app.waitForShot(s.window, allBlack);
    EXPECT_TRUE(allBlack(shot)) << "something is left, or the background is not black";

    // The same line as after start draws the same picture.
    s.app.keys("grave");
    s.run("createObject(\"cube.mesh\", \"box\") createObject(\"torus.mesh\", \"ring\")");
    s.run("setPosition(\"box\", 25, 12, 0) print(\"@@rebuilt\")");
    ASSERT_TRUE(s.waitForOutput("@@rebuilt"));
    s.app.keys("grave");
    const auto toured = [](const Shot& x)
    { return x.countLitColumns(160, 280) > 1000 && x.countLitColumns(370, 430) > 1000; };
    shot = s.app.waitForShot(s.window, toured);
    expectAsInDocs(shot, "scene.png"); // after reset() the tour's scene looks as after start
}

namespace
{
// The variables a case sets for the program, unset again when it ends.
class Environment
{
public:
    Environment(std::initializer_list<std::pair<const char*, std::string>> variables)
    {
        for (const auto& variable : variables)
        {
            setenv(variable.first, variable.second.c_str(), 1);
            mNames.push_back(variable.first);
        }
    }
    ~Environment()
    {
        for (const char* name : mNames)
            unsetenv(name);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    std::vector<const char*> mNames;
};
} // namespace

// LUA_INIT_5_2 wins over LUA_INIT; "@file" runs a file, other text is a
// chunk; both run before the first frame, with the scene functions there.
TEST(FileWork, LuaInitRunsAtStartAndTheVersionedOneWins)
{
    struct Case
    {
        const char* name;
        const char* versioned; // LUA_INIT_5_2, or null to leave it unset
        const char* plain;     // LUA_INIT
        std::vector<std::string> expected, absent;
    };
    const Case cases[] = {
        {"a file in LUA_INIT_5_2, a chunk in LUA_INIT",
         "@helpers.lua",
         "print('plain-ran')",
         {"from-helpers\n", "@@answer\t42\n", "@@required\tfrom mine\n", "@@started\tnil\n",
          "@@objects\tPlayerCamNode,box\n", "@@error\n"},
         {"plain-ran"}},
        {"a chunk in LUA_INIT that fails",
         nullptr,
         "started = 1 error('init broke') started = 2",
         {"@@started\t1\n", "@@objects\tPlayerCamNode\n", "@@error\tLUA_INIT:1: init broke\n",
          "\tinit\n"},
         {"from-helpers"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Environment environment{{"LUA_INIT", c.plain}};
        std::unique_ptr<Environment> versioned;
        if (c.versioned)
            versioned = std::make_unique<Environment>(
                std::initializer_list<std::pair<const char*, std::string>>{
                    {"LUA_INIT_5_2", c.versioned}});
        Program app(
            [](const std::string& dir)
            {
                writeFile(dir + "/helpers.lua", "function answer() return 42 end\n"
                                                "package.path = package.path .. ';./mine/?.lua'\n"
                                                "createObject('cube.mesh', 'box')\n"
                                                "print('from-helpers')\n");
                mkdir((dir + "/mine").c_str(), 0755);
                writeFile(dir + "/mine/extra.lua", "return { value = 'from mine' }\n");
            });
        app.start();
        const unsigned long window = app.acceptAndWaitForScene();
        ASSERT_NE(window, 0u);
        if (c.versioned) // the box the file made shows on the first frames
        {
            const Shot shot = app.waitForShot(window, cubeInCentre);
            EXPECT_TRUE(cubeInCentre(shot)) << "the startup file's cube is not drawn";
        }
        ASSERT_TRUE(app.openConsole(window));
        for (const char* line :
             {"print('@@answer', answer and answer())",
              "print('@@required', answer and require('extra').value)",
              "print('@@started', started)", "print('@@objects', table.concat(objects(), ','))",
              "print('@@error', lastError())", "print('@@done')"})
        {
            app.type(line);
            app.keys("Return");
        }
        for (int i = 0; i < 200 && app.stdoutText().find("@@done") == std::string::npos; ++i)
            app.waitExit(Seconds(0.1));
        const std::string out = printed(app);
        ASSERT_NE(out.find("@@done"), std::string::npos) << out;
        for (const std::string& part : c.expected)
            EXPECT_NE(out.find(part), std::string::npos) << "\"" << part << "\" is not in\n" << out;
        for (const std::string& part : c.absent)
            EXPECT_EQ(out.find(part), std::string::npos) << "\"" << part << "\" is in\n" << out;
        EXPECT_EQ(app.holdEscapeUntilExit(), 0);
    }
}

// A watched name that leads to no file (the media folder, a FIFO) says so
// in lastError(), blocks nothing, and runs once a file is there.
TEST(FileWork, AWatchedNameThatIsNoFileSaysSo)
{
    Session s;
    ASSERT_NE(s.window, 0u);
    s.app.keys("grave");
    s.run("watch('media') print('@@folder', lastError())");
    ASSERT_TRUE(s.waitForOutput("@@folder"));
    EXPECT_NE(printed(s.app).find("watch: \"media\" is a directory, not a file\twatch"),
              std::string::npos)
        << printed(s.app);
    ASSERT_EQ(mkfifo((s.app.dir() + "/scene.lua").c_str(), 0644), 0);
    s.run("watch('scene.lua') print('@@fifo', lastError())");
    ASSERT_TRUE(s.waitForOutput("@@fifo"));
    EXPECT_NE(printed(s.app).find("watch: \"scene.lua\" is a FIFO, not a file\twatch"),
              std::string::npos)
        << printed(s.app);
    std::remove((s.app.dir() + "/scene.lua").c_str());
    writeFile(s.app.dir() + "/scene.lua", "createObject('cube.mesh', 'box')\n");
    s.app.keys("grave");
    const Shot shot = s.app.waitForShot(s.window, cubeInCentre);
    shot.savePng(std::string(SHOT_DIR) + "/watch-no-file.png");
    EXPECT_TRUE(cubeInCentre(shot)) << "the file that came in the FIFO's place did not run";
}
