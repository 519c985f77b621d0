#include "ScriptManager.h"

#include "ErrorRecord.h"
#include "EventHandlers.h"
#include "ProgramState.h"
#include "SceneBindings.h"
#include "ScriptOutput.h"
#include "StartupChunk.h"
#include "StopGuard.h"
#include "WatchedFile.h"
#include "platform/StandardOutput.h"

#include <lua.hpp>

namespace
{

// ---- The per-frame hook ----------------------------------------------------
// Runs in protected mode, the context (a light userdata of its text) at
// index 1 and the frame time at index 2, so that nothing here (a global
// table with metamethods, memory running out, a finalizer that raises) can
// escape. Nothing is allocated before the protected call: an allocation
// may run a collection step, and with it a finalizer.
// Returns true once it has called an onFrame function.
int callOnFrame(lua_State* L)
{
    lua_pushcfunction(L, ScriptManager::messageHandler); // index 3
    lua_getglobal(L, "onFrame");
    if (lua_type(L, -1) != LUA_TFUNCTION)
        return 0; // no hook, or a value that is not one: ignored
    lua_pushvalue(L, 2);
    return hookEnded(L, "onFrame", static_cast<const char*>(lua_touserdata(L, 1)),
                     lua_pcall(L, 1, 0, 3));
}

// Opens the standard libraries and the program's own functions (the
// scene's, lastError, watch) in protected mode, as Lua's own interpreter
// does: running out of memory there is an error, not an abort. The
// context comes as a light userdata.
int openLibraries(lua_State* L)
{
    luaL_openlibs(L);
    guardCoroutines(L);
    openOutputCapture(L); // print and io.write reach the output panel too
    openSceneFunctions(L);
    static_cast<ScriptContext*>(lua_touserdata(L, 1))->errorRecord = openLastError(L);
    openWatch(L);
    return 0;
}
} // namespace

int ScriptManager::messageHandler(lua_State* L)
{
    return withTraceback(L);
}

// A quarter leaves the rest to the engine, the graphics driver and the
// other programs of the desktop, and is still far more than a scene's
// scripts need: it only stops a line that would take the machine.
std::size_t ScriptManager::defaultMemoryLimit()
{
    return defaultMemoryCeiling();
}

ScriptManager::ScriptManager(std::size_t memoryLimit)
{
    mContext.memory.limit = memoryLimit;
    mState = newContextState(mContext);
    if (!mState)
        return; // out of memory: lines are then ignored
    lua_pushcfunction(mState, openLibraries);
    lua_pushlightuserdata(mState, &mContext);
    if (lua_pcall(mState, 1, 0, 0) != LUA_OK)
    {
        mContext.closing = true; // out of memory already: lines are then ignored
        lua_close(mState);
        mState = mContext.state = nullptr;
        return;
    }
    holdStopSignal();
}

ScriptManager::~ScriptManager()
{
    if (!mState)
        return;
    releaseStopSignal();
    mContext.closing = true; // the finalizers lua_close runs find no scene, nor a watch to change
    lua_close(mState);
}

void ScriptManager::setObjectManager(ObjectManager* objectManager)
{
    mContext.scene.objects = objectManager;
}

void ScriptManager::setProgramState(ProgramState* program)
{
    mContext.scene.program = program;
}

void ScriptManager::setOutputListener(OutputListener* listener)
{
    mContext.output.listener = listener;
}

void ScriptManager::execute(const std::string& text)
{
    if (!mState)
        return;
    const int top = lua_gettop(mState);
    runningAs("line");
    lua_pushcclosure(mState, messageHandler, 0); // the run's, below the chunk
    int status = luaL_loadstring(mState, text.c_str());
    const bool ran = status == LUA_OK;
    bool recorded = false; // the stop, recorded where it struck
    if (ran)
    {
        status = runGuardedBy(top + 1, 0, LUA_MULTRET);
        recorded = status != LUA_OK && stopRecordedWhereItStruck(mState);
    }
    if (status != LUA_OK && !recorded) // a line that does not compile is always its own error
        recordFailure(mState, mContext.errorRecord, mContext.runningAs);
    lua_settop(mState, top);        // results and error messages would pile up otherwise
    flushScriptOutput(mState, ran); // what the line wrote shows now, not when the buffer fills
}

bool ScriptManager::frame(float dt)
{
    if (!mState)
        return false;
    if (watchedFileSaved(mContext))
        runWatchedFile();
    const bool heard = runHandlers();
    const int top = lua_gettop(mState);
    runningAs("onFrame");
    lua_pushcfunction(mState, callOnFrame); // a light function: nothing allocated
    lua_pushlightuserdata(mState, const_cast<char*>(mContext.runningAs));
    lua_pushnumber(mState, dt);
    const int status = runGuarded(2, 1);
    // An error outside onFrame's own call: its lookup (an _G.__index that
    // raises) or a finalizer that ran before it.
    if (status != LUA_OK)
        recordFailure(mState, mContext.errorRecord, "onFrame");
    const bool called = status == LUA_OK && lua_toboolean(mState, -1);
    lua_settop(mState, top);
    flushStandardOutput();
    return called || heard;
}

// The events are taken whether or not a handler waits for them: none is
// kept for a handler defined later.
bool ScriptManager::runHandlers()
{
    if (!mContext.scene.program)
        return false;
    mContext.scene.program->takeEvents(mEvents);
    bool called = false;
    const int top = lua_gettop(mState);
    for (const SketchEvent& event : mEvents)
    {
        const char* handler = handlerName(event.kind);
        runningAs(handler);
        lua_pushcfunction(mState, callHandler); // a light function and a light userdata:
        lua_pushlightuserdata(mState, const_cast<SketchEvent*>(&event)); // nothing allocated
        const int status = runGuarded(1, 1);
        // An error outside the handler's own call: its lookup, or a finalizer
        // that ran before it.
        if (status != LUA_OK)
            recordFailure(mState, mContext.errorRecord, handler);
        called = called || (status == LUA_OK && lua_toboolean(mState, -1));
        lua_settop(mState, top);
    }
    mEvents.clear();
    return called;
}

void ScriptManager::runWatchedFile()
{
    const int top = lua_gettop(mState);
    runningAs("watch");
    mContext.watch.running = true;
    lua_pushcclosure(mState, loadWatchedFile, 0);
    int status = lua_pcall(mState, 0, 1, 0);
    if (status == LUA_OK)
        status = runGuarded(0, 0);
    if (status != LUA_OK)
        recordFailure(mState, mContext.errorRecord, "watch");
    mContext.watch.running = false;
    lua_settop(mState, top);
    flushStandardOutput();
}

// Every Lua run for the program goes through here, so that Ctrl-C, Escape
// and a close request can stop it: a console line and the per-frame hook
// alike.
int ScriptManager::runGuarded(int arguments, int results)
{
    const int handler = lua_gettop(mState) - arguments; // below the function
    lua_pushcclosure(mState, messageHandler, 0);
    lua_insert(mState, handler);
    const int status = runGuardedBy(handler, arguments, results);
    lua_remove(mState, handler);
    return status;
}

int ScriptManager::runGuardedBy(int handler, int arguments, int results)
{
    const OuterRun outer = armStopGuard(mState);
    const std::size_t before = runStarts(mContext.memory);
    const int status = lua_pcall(mState, arguments, results, handler);
    disarmStopGuard(mState, outer); // a stop would end the collection below at once
    runEnded(mState, mContext.memory, before, status);
    return status;
}

// As Lua's own interpreter does at start.
void ScriptManager::runStartupChunk()
{
    if (!mState)
        return;
    const std::optional<StartupChunk> chunk = startupChunk();
    if (!chunk)
        return;
    const int top = lua_gettop(mState);
    runningAs("init");
    lua_pushcclosure(mState, loadStartupChunk, 0);
    lua_pushlightuserdata(mState, const_cast<char*>(chunk->text.c_str()));
    lua_pushlightuserdata(mState, const_cast<char*>(chunk->name));
    int status = lua_pcall(mState, 2, 1, 0);
    if (status == LUA_OK)
        status = runGuarded(0, 0);
    if (status != LUA_OK)
        recordFailure(mState, mContext.errorRecord, "init");
    lua_settop(mState, top);
    flushStandardOutput();
}
