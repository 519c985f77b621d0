#include "ScriptManager.h"

#include "SceneBindings.h"

#include <lua.hpp>

#include <csignal>
#include <cstdio>

namespace
{
ScriptManager* sInstance = nullptr;

// ---- Ctrl-C while a chunk runs -------------------------------------------
// As in Lua's stand-alone interpreter: the signal handler only asks Lua to
// stop at its next instruction, and the hook raises the error from there.
lua_State* sRunning = nullptr; // the state running a chunk, for the handler

void stopChunk(lua_State* L, lua_Debug*)
{
    lua_sethook(L, nullptr, 0, 0);
    luaL_error(L, "interrupted!");
}

void onInterrupt(int signalNumber)
{
    std::signal(signalNumber, SIG_DFL); // a second Ctrl-C ends the program as before
    lua_sethook(sRunning, stopChunk, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

// Installs the handler for the life of one chunk, then puts back whatever
// was there, so outside a chunk Ctrl-C behaves as it always did.
class InterruptGuard
{
public:
    explicit InterruptGuard(lua_State* L)
    {
        sRunning = L;
        mPrevious = std::signal(SIGINT, onInterrupt);
    }
    ~InterruptGuard()
    {
        std::signal(SIGINT, mPrevious);
        if (lua_gethook(sRunning) == stopChunk) // came too late to stop anything
            lua_sethook(sRunning, nullptr, 0, 0);
        sRunning = nullptr;
    }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    void (*mPrevious)(int) = SIG_DFL;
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
}

ScriptManager::~ScriptManager()
{
    if (mState)
        lua_close(mState);
}

void ScriptManager::registerBindings()
{
    lua_pushcclosure(mState, luaCreateObject, 0);
    lua_setglobal(mState, "createObject");
    lua_pushcclosure(mState, luaSetPosition, 0);
    lua_setglobal(mState, "setPosition");
}

void ScriptManager::execute(const std::string& text)
{
    if (!mState)
        return;
    const int top = lua_gettop(mState);
    if (luaL_loadstring(mState, text.c_str()) == LUA_OK)
    {
        InterruptGuard interruptible(mState);
        lua_pcall(mState, 0, LUA_MULTRET, 0);
    }
    lua_settop(mState, top); // results and error messages would pile up otherwise
    std::fflush(stdout);     // print shows up now, not when the buffer fills
}
