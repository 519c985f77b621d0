#include "ScriptManager.h"

#include "SceneBindings.h"

#include <lua.hpp>

#include <csignal>
#include <cstdio>

namespace
{
ScriptManager* sInstance = nullptr;

// ---- Ctrl-C while a chunk runs -------------------------------------------
// The handler is installed once, for the life of the script manager, so that
// a chunk costs no system call. While a chunk runs it asks Lua to stop at its
// next instruction, as Lua's stand-alone interpreter does, and the hook raises
// the error from there. Between chunks, and on a second Ctrl-C during the
// same chunk, the signal goes to whatever handled it before.
lua_State* volatile sRunning = nullptr;    // the state running a chunk; null between chunks
volatile std::sig_atomic_t sStopAsked = 0; // the running chunk has been asked to stop
void (*sPrevious)(int) = SIG_DFL;          // SIGINT's disposition before ours

void stopChunk(lua_State* L, lua_Debug*)
{
    lua_sethook(L, nullptr, 0, 0);
    luaL_error(L, "interrupted!");
}

void forwardInterrupt(int signalNumber)
{
    if (sPrevious == SIG_IGN)
        return;
    if (sPrevious != SIG_DFL)
    {
        sPrevious(signalNumber);
        return;
    }
    std::signal(signalNumber, SIG_DFL); // delivered, and fatal, once this handler returns
    std::raise(signalNumber);
}

void onInterrupt(int signalNumber)
{
    lua_State* running = sRunning;
    if (running && !sStopAsked)
    {
        sStopAsked = 1;
        lua_sethook(running, stopChunk, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
        return;
    }
    forwardInterrupt(signalNumber);
}

// ---- The per-frame hook ----------------------------------------------------
// Runs in protected mode, the frame time at index 1, so that nothing here
// (a global table with metamethods, memory running out) can escape.
int callOnFrame(lua_State* L)
{
    lua_getglobal(L, "onFrame");
    if (lua_type(L, -1) != LUA_TFUNCTION)
        return 0; // no hook, or a value that is not one: ignored
    lua_pushvalue(L, 1);
    if (lua_pcall(L, 1, 0, 0) != LUA_OK)
    {
        lua_pushnil(L);
        lua_setglobal(L, "onFrame"); // a broken hook stops instead of failing every frame
    }
    return 0;
}

const luaL_Reg kSceneFunctions[] = {
    {"createObject", luaCreateObject},     {"destroyObject", luaDestroyObject},
    {"setPosition", luaSetPosition},       {"getPosition", luaGetPosition},
    {"setOrientation", luaSetOrientation}, {"setScale", luaSetScale},
};
} // namespace

ScriptManager* ScriptManager::instance()
{
    if (!sInstance)
        sInstance = new ScriptManager();
    return sInstance;
}

ScriptManager* ScriptManager::existing()
{
    return sInstance;
}

void ScriptManager::release()
{
    delete sInstance;
    sInstance = nullptr;
}

ScriptManager::ScriptManager() : mState(luaL_newstate())
{
    if (!mState)
        return; // out of memory: lines are then ignored
    luaL_openlibs(mState);
    registerBindings();
    sPrevious = std::signal(SIGINT, onInterrupt);
}

ScriptManager::~ScriptManager()
{
    if (!mState)
        return;
    std::signal(SIGINT, sPrevious);
    lua_close(mState);
}

void ScriptManager::registerBindings()
{
    for (const luaL_Reg& function : kSceneFunctions)
    {
        lua_pushcclosure(mState, function.func, 0);
        lua_setglobal(mState, function.name);
    }
}

void ScriptManager::execute(const std::string& text)
{
    if (!mState)
        return;
    const int top = lua_gettop(mState);
    if (luaL_loadstring(mState, text.c_str()) == LUA_OK)
        runGuarded(0, LUA_MULTRET);
    lua_settop(mState, top); // results and error messages would pile up otherwise
    std::fflush(stdout);     // print shows up now, not when the buffer fills
}

void ScriptManager::frame(float dt)
{
    if (!mState)
        return;
    const int top = lua_gettop(mState);
    lua_pushcclosure(mState, callOnFrame, 0);
    lua_pushnumber(mState, dt);
    runGuarded(1, 0);
    lua_settop(mState, top);
    std::fflush(stdout);
}

// Every Lua run from the host goes through here, so that Ctrl-C can stop
// it: a console line and the per-frame hook alike.
int ScriptManager::runGuarded(int arguments, int results)
{
    sStopAsked = 0;
    sRunning = mState;
    const int status = lua_pcall(mState, arguments, results, 0);
    sRunning = nullptr;
    if (lua_gethook(mState) == stopChunk) // asked too late to stop anything
        lua_sethook(mState, nullptr, 0, 0);
    return status;
}
