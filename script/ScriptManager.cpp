#include "ScriptManager.h"

#include "ErrorRecord.h"
#include "SceneBindings.h"
#include "ScriptOutput.h"
#include "StopGuard.h"

#include <lua.hpp>

#include <cstdio>

namespace
{

// ---- The per-frame hook ----------------------------------------------------
// Runs in protected mode, the frame time at index 1, so that nothing here
// (a global table with metamethods, memory running out) can escape.
// Returns true once it has called an onFrame function.
int callOnFrame(lua_State* L)
{
    lua_pushcfunction(L, ScriptManager::messageHandler); // index 2
    lua_getglobal(L, "onFrame");
    if (lua_type(L, -1) != LUA_TFUNCTION)
        return 0; // no hook, or a value that is not one: ignored
    lua_pushvalue(L, 1);
    const int status = lua_pcall(L, 1, 0, 2);
    if (status != LUA_OK)
    {
        lua_pushnil(L);
        lua_setglobal(L, "onFrame"); // a broken hook stops instead of failing every frame
        if (status == LUA_ERRMEM)
            lua_gc(L, LUA_GCCOLLECT, 0); // as after a line: give the buffers back
        const auto* context = static_cast<const char*>(lua_touserdata(L, lua_upvalueindex(1)));
        tellFailed(context, lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr);
        recordError(L, context);
    }
    // The hook has run, and the rest is the frame's own: a stop that ended
    // it must not end this too, or the answer below would be lost.
    lua_sethook(L, nullptr, 0, 0);
    lua_pushboolean(L, 1);
    return 1;
}
} // namespace

int ScriptManager::messageHandler(lua_State* L)
{
    return withTraceback(L);
}

ScriptManager::ScriptManager(std::size_t memoryLimit)
{
    mMemory.limit = memoryLimit;
    mState = newStateWithin(mMemory);
    if (!mState)
        return; // out of memory: lines are then ignored
    luaL_openlibs(mState);
    registerBindings();
    holdStopSignal();
}

ScriptManager::~ScriptManager()
{
    if (!mState)
        return;
    mWatch.close(); // nor a watch to change
    releaseStopSignal();
    closeSceneFunctions(mState); // the finalizers lua_close runs find no scene
    lua_close(mState);
}

// A scene call that does nothing is recorded as an error of what runs.
void ScriptManager::rememberRefusal(lua_State* L, void* owner)
{
    const char* context = static_cast<ScriptManager*>(owner)->mContext;
    tellRefused(context, lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr);
    recordError(L, context);
}

void ScriptManager::registerBindings()
{
    openOutputCapture(mState); // print and io.write reach the output panel too
    openSceneFunctions(mState, rememberRefusal, this);
    openLastError(mState);
    mWatch.open(mState);
}

void ScriptManager::setObjectManager(ObjectManager* objectManager)
{
    if (mState)
        setSceneTarget(mState, objectManager);
}

void ScriptManager::setProgramState(ProgramState* program)
{
    if (mState)
        setSceneProgram(mState, program);
}

void ScriptManager::execute(const std::string& text)
{
    if (!mState)
        return;
    const int top = lua_gettop(mState);
    runningAs("line");
    int status = luaL_loadstring(mState, text.c_str());
    if (status == LUA_OK)
        status = runGuarded(0, LUA_MULTRET);
    if (status != LUA_OK)
        recordFailure(mState, mContext);
    lua_settop(mState, top); // results and error messages would pile up otherwise
    std::fflush(stdout);     // print shows up now, not when the buffer fills
}

bool ScriptManager::frame(float dt)
{
    if (!mState)
        return false;
    if (mWatch.savedSinceLastLook())
        runWatchedFile();
    const int top = lua_gettop(mState);
    runningAs("onFrame");
    lua_pushlightuserdata(mState, const_cast<char*>(mContext));
    lua_pushcclosure(mState, callOnFrame, 1); // the context, for its error
    lua_pushnumber(mState, dt);
    const bool called = runGuarded(1, 1) == LUA_OK && lua_toboolean(mState, -1);
    lua_settop(mState, top);
    std::fflush(stdout);
    return called;
}

void ScriptManager::runWatchedFile()
{
    const int top = lua_gettop(mState);
    runningAs("watch");
    mWatch.setRunning(true);
    lua_pushcclosure(mState, WatchedFile::load, 0);
    int status = lua_pcall(mState, 0, 1, 0);
    if (status == LUA_OK)
        status = runGuarded(0, 0);
    if (status != LUA_OK)
        recordFailure(mState, "watch");
    mWatch.setRunning(false);
    lua_settop(mState, top);
    std::fflush(stdout);
}

// Every Lua run for the program goes through here, so that Ctrl-C, Escape
// and a close request can stop it: a console line and the per-frame hook
// alike.
int ScriptManager::runGuarded(int arguments, int results)
{
    armStopGuard(mState);
    const std::size_t before = runStarts(mMemory);
    const int handler = lua_gettop(mState) - arguments; // below the function
    lua_pushcclosure(mState, messageHandler, 0);
    lua_insert(mState, handler);
    const int status = lua_pcall(mState, arguments, results, handler);
    lua_remove(mState, handler);
    disarmStopGuard(mState); // a stop would end the collection below at once
    runEnded(mState, mMemory, before, status);
    return status;
}
