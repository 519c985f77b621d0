// The console's key stream: any key code with any character, Enter
// included, so lines really run in the real script manager.
#include "Sandbox.h"
#include "console/DebugConsole.h"
#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"
#include "support/TestEngine.h"

#include <OgreRoot.h>
#include <lua.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
DebugConsole* sConsole = nullptr;
ObjectManager* sObjects = nullptr;
int sRuns = 0;
std::string sWatched; // a file of the harness's own, for the watched file's runs

// Garbage whose finalizers raise, or act on the scene, left for whatever
// allocates next; the collector steps at every allocation until restored.
const char* const kGarbage[] = {
    "for i = 1, 8 do setmetatable({}, {__gc = function() error('raised in a finalizer') end}) "
    "end collectgarbage('setpause', 0)",
    "for i = 1, 8 do setmetatable({}, {__gc = function() createObject('cube.mesh', 'gc' .. i) "
    "setPosition('gc' .. i, i, 0, 0) local t = objects() destroyObject('gc' .. (i - 1)) "
    "createGroup('') reset() end}) end collectgarbage('setpause', 0)",
    "for i = 1, 8 do setmetatable({}, {__gc = function() setmetatable({}, {__gc = function() "
    "error({}) end}) collectgarbage() end}) end collectgarbage('setpause', 0)",
};

// One way into Lua, with such garbage waiting: a frame's onFrame, a line,
// LUA_INIT, the watched file's run at a look, and the close of a state. None
// may raise past the program or leave the stack changed.
void runAnEntryPoint(unsigned choice)
{
    ScriptManager* scripts = Engine::scripts();
    lua_State* L = scripts->state();
    scripts->execute(kGarbage[choice % 3]);
    const int top = lua_gettop(L);
    switch ((choice / 3) % 5)
    {
    case 0:
        scripts->execute("function onFrame() local t = {} for i = 1, 50 do t[i] = {} end end");
        scripts->frame(0.016f);
        break;
    case 1:
        scripts->execute("local t = {} for i = 1, 50 do t[i] = {} end");
        break;
    case 2:
        setenv("LUA_INIT_5_2", "local t = {} for i = 1, 50 do t[i] = {} end", 1);
        scripts->runStartupChunk();
        unsetenv("LUA_INIT_5_2");
        break;
    case 3:
        scripts->execute("watch([[" + sWatched + "]])");
        {
            static long stamp = 1000000000; // a new time: the next look runs it again
            const struct timespec times[2] = {{++stamp, 0}, {stamp, 0}};
            utimensat(AT_FDCWD, sWatched.c_str(), times, 0);
            scripts->watch().nextLook = std::chrono::steady_clock::now();
            scripts->frame(0.016f);
            scripts->execute("watch(nil)");
            break;
        }
    default:
    {
        ScriptManager other(16u << 20); // its teardown runs the finalizers left
        other.setObjectManager(sObjects);
        other.execute(kGarbage[choice % 3]);
        other.execute("keep = {} for i = 1, 8 do keep[i] = setmetatable({}, {__gc = "
                      "function() error('at the close') end}) end");
        other.setObjectManager(nullptr);
        break;
    }
    }
    if (lua_gettop(L) != top)
        std::abort();
    scripts->execute("onFrame = nil collectgarbage('setpause', 200)");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    sandbox::quietStandardStreams();
    sandbox::interruptLongRuns(); // before the program's script manager takes Ctrl-C
    Engine::start(VELLICOR_BIN_DIR, 160, 120, "fuzz-console.log");
    static ObjectManager objects(Engine::scene);
    static DebugConsole console{*Engine::scripts()};
    sObjects = &objects;
    sConsole = &console;
    Engine::scripts()->setObjectManager(sObjects);
    sandbox::confine(Engine::scripts()->state());
    sConsole->setVisible(true);
    char watched[] = "/tmp/fuzz-watched-XXXXXX";
    const int file = mkstemp(watched);
    if (file >= 0)
    {
        const char text[] = "local t = {} for i = 1, 50 do t[i] = {} end\n";
        if (write(file, text, sizeof text - 1) < 0)
            std::abort();
        close(file);
    }
    sWatched = watched;
    return 0;
}

// Four bytes a key: the key code, then a character code taken modulo
// 0x110000 so every value up to U+10FFFF (surrogates included) occurs. A
// last byte left over picks garbage with hostile finalizers and a way into
// Lua to run it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const sandbox::RunBudget budget; // for the lines Enter runs and the frame's onFrame
    for (size_t i = 0; i + 4 <= size; i += 4)
    {
        const auto code = static_cast<OIS::KeyCode>(data[i]);
        const unsigned text =
            (unsigned(data[i + 1]) | unsigned(data[i + 2]) << 8 | unsigned(data[i + 3]) << 16) %
            0x110000;
        sConsole->handleKey(OIS::KeyEvent(nullptr, code, text));
    }
    sConsole->runTypedLines(); // as the frame after the keys does
    if (size % 4 != 0)
        runAnEntryPoint(data[size - 1]);
    if (++sRuns % 256 == 0)
    {
        Engine::root->renderOneFrame(); // the caption must always draw
        Engine::clearObjects();
    }
    return 0;
}
