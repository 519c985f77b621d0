#include "ScriptManager.h"

#include "ErrorRecord.h"
#include "RegistryKeys.h"

#include <lua.hpp>

#include <cstring>

// The watched file: watch(path) runs a file, and the frames run it again
// whenever it is saved. Its path is kept in the registry, inside Lua's
// memory ceiling.

namespace
{
// Called in protected mode: the loaded file, or its error (no such file, a
// syntax error), which, as for a line, has no traceback to show.
int loadWatchedFile(lua_State* L)
{
    lua_rawgetp(L, LUA_REGISTRYINDEX, kWatchedPath);
    const char* path = lua_tostring(L, -1);
    if (!path)
        return luaL_error(L, "no file is watched");
    return luaL_loadfile(L, path) == LUA_OK ? 1 : lua_error(L);
}
} // namespace

// watch(path): runs the file now, and again whenever it is saved, until
// watch(nil) or another watch(path); watch() returns the path, or nothing.
// A file that is not there yet runs once it is. Inside the watched file
// itself, watch(path) only changes what is watched: a new file runs at the
// next look, so that files that watch each other cannot recurse.
int ScriptManager::luaWatch(lua_State* L)
{
    ScriptManager* scripts = ScriptManager::of(L);
    if (!scripts)
        return 0; // the registry's main thread replaced by a script: no manager to find
    Watch& watch = scripts->watch();
    if (lua_gettop(L) == 0)
    {
        lua_rawgetp(L, LUA_REGISTRYINDEX, kWatchedPath);
        return lua_isnil(L, -1) ? 0 : 1;
    }
    if (lua_isnil(L, 1))
    {
        lua_pushnil(L);
        lua_rawsetp(L, LUA_REGISTRYINDEX, kWatchedPath);
        watch.active = false;
        return 0;
    }
    std::size_t length = 0;
    const char* path = luaL_checklstring(L, 1, &length);
    luaL_argcheck(L, std::strlen(path) == length, 1, "a path holds no NUL byte");
    lua_settop(L, 1);
    lua_rawgetp(L, LUA_REGISTRYINDEX, kWatchedPath);
    const bool same = watch.active && lua_rawequal(L, 1, 2);
    lua_pushvalue(L, 1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, kWatchedPath); // may raise: before anything changes
    watch.active = true;
    if (watch.running)
    {
        if (!same)
            watch.seen = FileStamp(); // runs at the next look, if it is there
        return 0;
    }
    watch.seen = fileStamp(path);
    watch.nextLook = std::chrono::steady_clock::now() + kWatchLookInterval;
    if (!watch.seen.exists)
        return 0;
    const char* const caller = scripts->mContext;
    scripts->runningAs("watch");
    watch.running = true;
    lua_pushcclosure(L, ScriptManager::messageHandler, 0);
    lua_pushcclosure(L, loadWatchedFile, 0);
    int status = lua_pcall(L, 0, 1, 0);
    if (status == LUA_OK) // the line's own guard goes on watching for a stop
        status = lua_pcall(L, 0, 0, -2);
    if (status != LUA_OK)
        recordFailure(L, "watch");
    watch.running = false;
    scripts->runningAs(caller);
    return 0;
}

// A stat every kWatchLookInterval, and nothing more in the frames between.
void ScriptManager::lookAtWatchedFile()
{
    const auto now = std::chrono::steady_clock::now();
    if (now < mWatch.nextLook)
        return;
    mWatch.nextLook = now + kWatchLookInterval;
    lua_rawgetp(mState, LUA_REGISTRYINDEX, kWatchedPath);
    // The registry keeps it alive. Only text: converting a number that a
    // script put there through debug.getregistry() would allocate here,
    // outside any protected call.
    const char* path = lua_type(mState, -1) == LUA_TSTRING ? lua_tostring(mState, -1) : nullptr;
    lua_pop(mState, 1);
    const FileStamp stamp = path ? fileStamp(path) : FileStamp();
    if (stamp == mWatch.seen)
        return;
    mWatch.seen = stamp;
    if (!stamp.exists)
        return; // moved away or deleted for now: it runs again when it is back
    const int top = lua_gettop(mState);
    runningAs("watch");
    mWatch.running = true;
    lua_pushcclosure(mState, loadWatchedFile, 0);
    int status = lua_pcall(mState, 0, 1, 0);
    if (status == LUA_OK)
        status = runGuarded(0, 0);
    if (status != LUA_OK)
        recordFailure(mState, "watch");
    mWatch.running = false;
    lua_settop(mState, top);
    std::fflush(stdout);
}
