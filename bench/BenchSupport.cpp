/*
 * Holds what the benchmarks have in common: a folder to run the program in, a console and an
 * object manager tied to the test engine, ways to run Lua text, and a scene of numbered cubes. The
 * shared parts are made on first use and kept, so releaseSharedParts must run while the engine
 * still exists. The cubes are kept as well, and rebuilt only when a different number is wanted or
 * the scene no longer agrees with the count.
 */
#include "BenchSupport.h"
#include "Benchmarks.h"

#include "console/DebugConsole.h"
#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"
#include "support/TestEngine.h"

#include <Ogre.h>
#include <lua.hpp>
#include <malloc.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
int sEngineObjects = 0; // objects ensureEngineObjects made and nothing removed since
std::unique_ptr<DebugConsole> sConsole;
std::unique_ptr<ObjectManager> sObjects;

int doNothing(lua_State*)
{
    return 0;
}
} // namespace

BenchOptions& benchOptions()
{
    static BenchOptions options;
    return options;
}

const std::filesystem::path& programWorkingFolder()
{
    namespace fs = std::filesystem;
    static fs::path folder;
    if (folder.empty())
    {
        // The process id in the name keeps two benchmark runs at the same time out of each other's
        // folder.
        folder = fs::temp_directory_path() / ("vellicor-bench-program-" + std::to_string(getpid()));
        fs::create_directories(folder);
        const fs::path bin = VELLICOR_BIN_DIR;
        // Copies, so that settings changed in this folder leave those in the program's own
        // untouched.
        for (const char* file : {"plugins_d.cfg", "ogre_d.cfg", "resources_d.cfg"})
            fs::copy_file(bin / file, folder / file, fs::copy_options::overwrite_existing);
        fs::create_directory_symlink(bin / "media", folder / "media");
        atRelease([] { fs::remove_all(folder); }); // the link goes, not the media
    }
    return folder;
}

DebugConsole& sharedConsole()
{
    if (!sConsole)
        sConsole = std::make_unique<DebugConsole>(*Engine::scripts());
    return *sConsole;
}

// The program's scene operations reach the benchmarks' scene; the empty
// binding sits beside them in the same state.
ObjectManager& sharedObjects()
{
    if (!sObjects)
    {
        sObjects = std::make_unique<ObjectManager>(Engine::scene);
        ScriptManager* scripts = Engine::scripts();
        scripts->setObjectManager(sObjects.get());
        lua_pushcfunction(scripts->state(), doNothing);
        lua_setglobal(scripts->state(), kEmptyBinding);
    }
    return *sObjects;
}

void releaseSharedParts()
{
    // Detached before the manager is freed, so that no Lua call can reach it afterwards.
    if (ScriptManager* scripts = Engine::existingScripts())
        scripts->setObjectManager(nullptr);
    sObjects.reset();
    sConsole.reset(); // its overlay elements go while the overlay manager exists
}

RawStatus runRaw(lua_State* L, const char* text)
{
    const int top = lua_gettop(L);
    // call stays LUA_OK when the text does not compile, so load has to be looked at first.
    RawStatus status{luaL_loadstring(L, text), LUA_OK};
    if (status.load == LUA_OK)
        status.call = lua_pcall(L, 0, LUA_MULTRET, 0);
    // Drops the error message or however many results LUA_MULTRET left, so that repeated runs do
    // not grow the stack.
    lua_settop(L, top);
    return status;
}

namespace
{
// The two runs with the handler: the baseline's code is the same whether or
// not the other keeps its error.
template <bool kKeep>
RawStatus runWithHandler(lua_State* L, const char* text, [[maybe_unused]] const void* keptAt)
{
    const int top = lua_gettop(L);
    // The handler goes below the chunk, because lua_pcall needs its index: on an empty stack it is
    // at 1 and the chunk at 2.
    lua_pushcfunction(L, ScriptManager::messageHandler);
    RawStatus status{luaL_loadstring(L, text), LUA_OK};
    if (status.load == LUA_OK)
        status.call = lua_pcall(L, 0, LUA_MULTRET, top + 1);
    // The error is on top here and lua_rawsetp pops it into the registry. keptAt is only a key,
    // never read through, and a later error under the same key replaces this one. A text that did
    // not compile leaves its plain message, as the handler runs only for errors in the call.
    if constexpr (kKeep)
        if (status.load != LUA_OK || status.call != LUA_OK)
            lua_rawsetp(L, LUA_REGISTRYINDEX, keptAt);
    lua_settop(L, top);
    return status;
}
} // namespace

RawStatus runRawWithTraceback(lua_State* L, const char* text)
{
    return runWithHandler<false>(L, text, nullptr);
}

RawStatus runRawKeepingError(lua_State* L, const char* text, const void* keptAt)
{
    return runWithHandler<true>(L, text, keptAt);
}

void runSetupLua(const std::string& chunk)
{
    lua_State* L = Engine::scripts()->state();
    if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK)
    {
        // Copied before the pop, after which Lua may collect the string.
        const std::string message = lua_tostring(L, -1);
        lua_pop(L, 1);
        throw std::runtime_error("set-up Lua failed: " + message);
    }
}

void typeInto(DebugConsole& console, const std::string& text)
{
    // The cast keeps a byte above 127 from turning negative and then huge: 0xE9 arrives as 233.
    for (char c : text)
        console.handleKey(OIS::KeyEvent(nullptr, OIS::KC_A, static_cast<unsigned char>(c)));
}

bool luaGlobalIs(const char* name, double value)
{
    lua_State* L = Engine::scripts()->state();
    lua_getglobal(L, name);
    // The type is tested first because lua_tonumber gives 0 for nil and converts strings, so a
    // missing global would pass for 0.
    const bool is = lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == value;
    lua_pop(L, 1);
    return is;
}

std::string objectName(int index)
{
    // The Lua set-up chunks build the same names from 1 up, so both sides reach the same nodes.
    return "o" + std::to_string(index);
}

// The scene must hold none of these names yet, since Ogre throws on a second node of the same
// name.
void createEngineObjects(int count)
{
    Ogre::SceneNode* root = Engine::scene->getRootSceneNode();
    for (int i = 1; i <= count; ++i)
        root->createChildSceneNode(objectName(i))
            ->attachObject(Engine::scene->createEntity("cube.mesh"));
}

void ensureEngineObjects(int count)
{
    // The count alone would miss objects added or removed by other means, so the scene is asked
    // too.
    if (sEngineObjects == count && Engine::entityCount() == count)
        return;
    clearAllObjects();
    createEngineObjects(count);
    if (Engine::entityCount() != count)
        throw std::runtime_error("the scene did not take " + std::to_string(count) + " objects");
    sEngineObjects = count;
}

void clearAllObjects()
{
    Engine::clearObjects();
    sEngineObjects = 0;
}

std::size_t heapInUse()
{
    // mallinfo2 has size_t fields, where those of mallinfo are int and wrap on a large heap.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd; // small blocks in use plus mmap'd large ones
}
