#include "ErrorRecord.h"

#include "RegistryKeys.h"
#include "ScriptOutput.h"

#include <lua.hpp>

void recordError(lua_State* L, const char* context)
{
    lua_pushstring(L, context);
    lua_rawsetp(L, LUA_REGISTRYINDEX, kErrorContext);
    lua_rawsetp(L, LUA_REGISTRYINDEX, kLastError);
}

namespace
{
// The message at 1, the context (a light userdata of its text) at 2.
int recordFailedRun(lua_State* L)
{
    const auto* context = static_cast<const char*>(lua_touserdata(L, 2));
    lua_settop(L, 1);
    tellFailed(context, lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr);
    recordError(L, context);
    return 0;
}

// lastError(): the last error's or refusal's message and what was running
// ("line", "onFrame", "watch", "init"); nothing before the first. A line
// that succeeds, and a scene call that acts, leave the record as it is.
int luaLastError(lua_State* L)
{
    lua_rawgetp(L, LUA_REGISTRYINDEX, kLastError);
    if (lua_isnil(L, -1))
        return 0;
    lua_rawgetp(L, LUA_REGISTRYINDEX, kErrorContext);
    return 2;
}
} // namespace

void recordFailure(lua_State* L, const char* context)
{
    lua_pushcclosure(L, recordFailedRun, 0);
    lua_insert(L, -2);
    lua_pushlightuserdata(L, const_cast<char*>(context));
    if (lua_pcall(L, 2, 0, 0) != LUA_OK) // out of memory even for this: only the record is lost
        lua_pop(L, 1);
}

// It runs only when a run fails. An error object that is not text is shown
// by its __tostring, or by its type.
int withTraceback(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    if (!message)
    {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
            message = lua_tostring(L, -1);
        else
            message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    luaL_traceback(L, L, message, 1);
    return 1;
}

void openLastError(lua_State* L)
{
    lua_pushcclosure(L, luaLastError, 0);
    lua_setglobal(L, "lastError");
}
