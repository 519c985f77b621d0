#include "WatchedFile.h"

#include "ErrorRecord.h"
#include "RegistryKeys.h"
#include "ScriptContext.h"
#include "ScriptOutput.h"
#include "StopGuard.h"

#include <lua.hpp>

#include <cstring>

namespace
{
// Why the watched name is not run, after the name; null when it is a file,
// or when nothing has the name (yet): that one runs once it is there.
const char* notAFile(FileStamp::Kind kind)
{
    switch (kind)
    {
    case FileStamp::Kind::Directory:
        return "is a directory, not a file";
    case FileStamp::Kind::Fifo:
        return "is a FIFO, not a file";
    case FileStamp::Kind::Device:
        return "is a device, not a file";
    case FileStamp::Kind::Other:
        return "is no regular file";
    case FileStamp::Kind::Unreadable:
        return "cannot be read";
    case FileStamp::Kind::Nothing:
    case FileStamp::Kind::File:
        break;
    }
    return nullptr;
}

// Records why the watched name is not run as watch's; where holds the
// caller's position (luaL_where), or nothing. Inside a Lua call or in
// protected mode: it allocates.
void recordRefusedPath(lua_State* L, const char* reason, const char* where)
{
    lua_rawgetp(L, LUA_REGISTRYINDEX, kWatchedPath);
    const char* path = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "?";
    lua_pushfstring(L, "%swatch: \"%s\" %s", where, path, reason);
    lua_remove(L, -2);
    tellRefused(L, "watch", lua_tostring(L, -1), std::strlen(where) + std::strlen("watch: "));
    recordError(L, "watch");
}

// The reason at 1, a light userdata of its text.
int recordRefusedPathAtALook(lua_State* L)
{
    recordRefusedPath(L, static_cast<const char*>(lua_touserdata(L, 1)), "");
    return 0;
}
} // namespace

int loadWatchedFile(lua_State* L)
{
    lua_rawgetp(L, LUA_REGISTRYINDEX, kWatchedPath);
    const char* path = lua_tostring(L, -1);
    if (!path)
        return luaL_error(L, "no file is watched");
    tellFileRuns(L, path); // each run begins its rows in the output panel
    return luaL_loadfile(L, path) == LUA_OK ? 1 : lua_error(L);
}

namespace
{
// watch(path): runs the file now, and again whenever it is saved, until
// watch(nil) or another watch(path); watch() returns the path, or nothing.
// A file that is not there yet runs once it is; a name that leads to
// something else (a directory, a FIFO, a device, a file that cannot be
// read) is refused, with the reason in lastError() as watch's, and watched
// until it leads to a file. Inside the watched file
// itself, watch(path) only changes what is watched: a new file runs at the
// next look, so that files that watch each other cannot recurse.
int luaWatch(lua_State* L)
{
    ScriptContext* context = contextOfCall(L);
    if (!context || context->closing)
        return 0; // a forged record of the main thread, or a state that closes: no file
    WatchedFile& watch = context->watch;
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
    watch.nextLook = std::chrono::steady_clock::now() + WatchedFile::kLookInterval;
    if (const char* reason = notAFile(watch.seen.kind))
    {
        luaL_where(L, 1);
        recordRefusedPath(L, reason, lua_tostring(L, -1));
        return 0; // watched still: it runs once it is a file
    }
    if (!watch.seen.exists)
        return 0;
    const char* const caller = context->runningAs;
    context->runningAs = "watch";
    watch.running = true;
    lua_pushcclosure(L, withTraceback, 0);
    lua_pushcclosure(L, loadWatchedFile, 0);
    int status = lua_pcall(L, 0, 1, 0);
    if (status == LUA_OK) // the line's own guard goes on watching for a stop
        status = lua_pcall(L, 0, 0, -2);
    if (status != LUA_OK)
    {
        // Recorded here, inside the line's own protected call: after a stop
        // the guard raises at every call, and a call to record it would not
        // run. The stop then ends the line too, which keeps this record.
        tellFailed(L, "watch", lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr);
        recordError(L, "watch");
        if (runAskedToStop(L))
            noteStopRecorded(L);
    }
    watch.running = false;
    context->runningAs = caller;
    return 0;
}
} // namespace

bool watchedFileSaved(ScriptContext& context)
{
    WatchedFile& watch = context.watch;
    lua_State* L = context.state;
    const auto now = std::chrono::steady_clock::now();
    if (!watch.active || now < watch.nextLook)
        return false;
    watch.nextLook = now + WatchedFile::kLookInterval;
    lua_rawgetp(L, LUA_REGISTRYINDEX, kWatchedPath);
    // The registry keeps it alive. Only text: converting a number that a
    // script put there through debug.getregistry() would allocate here,
    // outside any protected call.
    const char* path = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    lua_pop(L, 1);
    const FileStamp stamp = path ? fileStamp(path) : FileStamp();
    if (stamp == watch.seen)
        return false;
    watch.seen = stamp;
    if (const char* reason = notAFile(stamp.kind))
    {
        lua_pushcfunction(L, recordRefusedPathAtALook);
        lua_pushlightuserdata(L, const_cast<char*>(reason));
        if (lua_pcall(L, 1, 0, 0) != LUA_OK)
            lua_pop(L, 1); // out of memory even for this: only the record is lost
        return false;      // watched still: it runs once it is a file
    }
    return stamp.exists; // moved away or deleted for now: it runs again when it is back
}

void openWatch(lua_State* L)
{
    lua_pushcclosure(L, luaWatch, 0); // no upvalue: nothing for Lua to replace
    lua_setglobal(L, "watch");
}
