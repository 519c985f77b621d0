#include "WatchedFile.h"

#include "ErrorRecord.h"
#include "RegistryKeys.h"
#include "ScriptOutput.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
std::vector<WatchedFile*> sOpen; // every open one, each of its own state
} // namespace

WatchedFile::WatchedFile(const char*& context) : mContext(context) {}

WatchedFile::~WatchedFile()
{
    close();
}

void WatchedFile::open(lua_State* L)
{
    mState = L;
    sOpen.push_back(this);
    lua_pushcclosure(L, luaWatch, 0); // no upvalue: nothing for Lua to replace
    lua_setglobal(L, "watch");
}

// From now on watch() finds nothing to change, in the finalizers lua_close
// runs included.
void WatchedFile::close()
{
    const auto it = std::find(sOpen.begin(), sOpen.end(), this);
    if (it != sOpen.end())
        sOpen.erase(it);
    mState = nullptr;
}

// The one of the state the call came from, found by the state's main
// thread, out of Lua's reach; null when a script replaced the registry's
// record of the main thread.
WatchedFile* WatchedFile::of(lua_State* L)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    const lua_State* state = lua_tothread(L, -1);
    lua_pop(L, 1);
    for (WatchedFile* file : sOpen)
        if (file->mState == state)
            return file;
    return nullptr;
}

int WatchedFile::load(lua_State* L)
{
    lua_rawgetp(L, LUA_REGISTRYINDEX, kWatchedPath);
    const char* path = lua_tostring(L, -1);
    if (!path)
        return luaL_error(L, "no file is watched");
    tellFileRuns(path); // each run begins its rows in the output panel
    return luaL_loadfile(L, path) == LUA_OK ? 1 : lua_error(L);
}

// watch(path): runs the file now, and again whenever it is saved, until
// watch(nil) or another watch(path); watch() returns the path, or nothing.
// A file that is not there yet runs once it is. Inside the watched file
// itself, watch(path) only changes what is watched: a new file runs at the
// next look, so that files that watch each other cannot recurse.
int WatchedFile::luaWatch(lua_State* L)
{
    WatchedFile* file = of(L);
    if (!file)
        return 0; // the registry's main thread replaced by a script: no file to find
    WatchedFile& watch = *file;
    if (lua_gettop(L) == 0)
    {
        lua_rawgetp(L, LUA_REGISTRYINDEX, kWatchedPath);
        return lua_isnil(L, -1) ? 0 : 1;
    }
    if (lua_isnil(L, 1))
    {
        lua_pushnil(L);
        lua_rawsetp(L, LUA_REGISTRYINDEX, kWatchedPath);
        watch.mActive = false;
        return 0;
    }
    std::size_t length = 0;
    const char* path = luaL_checklstring(L, 1, &length);
    luaL_argcheck(L, std::strlen(path) == length, 1, "a path holds no NUL byte");
    lua_settop(L, 1);
    lua_rawgetp(L, LUA_REGISTRYINDEX, kWatchedPath);
    const bool same = watch.mActive && lua_rawequal(L, 1, 2);
    lua_pushvalue(L, 1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, kWatchedPath); // may raise: before anything changes
    watch.mActive = true;
    if (watch.mRunning)
    {
        if (!same)
            watch.mSeen = FileStamp(); // runs at the next look, if it is there
        return 0;
    }
    watch.mSeen = fileStamp(path);
    watch.nextLook = std::chrono::steady_clock::now() + kLookInterval;
    if (!watch.mSeen.exists)
        return 0;
    const char* const caller = watch.mContext;
    watch.mContext = "watch";
    watch.mRunning = true;
    lua_pushcclosure(L, withTraceback, 0);
    lua_pushcclosure(L, load, 0);
    int status = lua_pcall(L, 0, 1, 0);
    if (status == LUA_OK) // the line's own guard goes on watching for a stop
        status = lua_pcall(L, 0, 0, -2);
    if (status != LUA_OK)
        recordFailure(L, "watch");
    watch.mRunning = false;
    watch.mContext = caller;
    return 0;
}

bool WatchedFile::savedSinceLastLook()
{
    const auto now = std::chrono::steady_clock::now();
    if (!mActive || now < nextLook)
        return false;
    nextLook = now + kLookInterval;
    lua_rawgetp(mState, LUA_REGISTRYINDEX, kWatchedPath);
    // The registry keeps it alive. Only text: converting a number that a
    // script put there through debug.getregistry() would allocate here,
    // outside any protected call.
    const char* path = lua_type(mState, -1) == LUA_TSTRING ? lua_tostring(mState, -1) : nullptr;
    lua_pop(mState, 1);
    const FileStamp stamp = path ? fileStamp(path) : FileStamp();
    if (stamp == mSeen)
        return false;
    mSeen = stamp;
    return stamp.exists; // moved away or deleted for now: it runs again when it is back
}
