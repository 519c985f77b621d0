#include "ErrorRecord.h"

#include "RegistryKeys.h"
#include "ScriptOutput.h"

#include <lua.hpp>

#include <cstring>
#include <type_traits>

namespace
{
// The record lives in lastError's own two upvalues: the message, and what
// was running, by its number in kContexts (false before the first error).
// An upvalue of a C function is there for as long as the function is, so
// storing into it allocates nothing and cannot raise: a failed run is
// recorded with no protected call. The registry keeps the function under
// kLastError for the program; a line that replaced it there (through
// debug.getregistry) loses what is recorded after, and nothing else.
const char* const kContexts[] = {"line",           "onFrame",         "watch",
                                 "init",           "onKeyPressed",    "onKeyReleased",
                                 "onMousePressed", "onMouseReleased", "onWheel"};
constexpr int kContextCount = int(sizeof(kContexts) / sizeof(kContexts[0]));
constexpr int kMessage = 1;
constexpr int kContext = 2;

// 0 for a context not in the list, which is kept as text.
int contextNumber(const char* context)
{
    for (int i = 0; i < kContextCount; ++i)
        if (context == kContexts[i]) // the same literal, as the linker merges them
            return i + 1;
    for (int i = 0; i < kContextCount; ++i)
        if (std::strcmp(context, kContexts[i]) == 0)
            return i + 1;
    return 0;
}

// The context kept at index, or null where no error was recorded yet.
const char* contextAt(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TSTRING)
        return lua_tostring(L, index);
    if (lua_type(L, index) != LUA_TNUMBER)
        return nullptr;
    const lua_Integer number = lua_tointeger(L, index);
    return number >= 1 && number <= kContextCount ? kContexts[number - 1] : nullptr;
}

// lastError(): the last error's or refusal's message and what was running
// ("line", "onFrame", "watch", "init", or an event handler's name); nothing before the first. A
// line that succeeds, and a scene call that acts, leave the record as it is.
int luaLastError(lua_State* L)
{
    const char* context = contextAt(L, lua_upvalueindex(kContext));
    if (!context)
        return 0;
    lua_pushvalue(L, lua_upvalueindex(kMessage));
    lua_pushstring(L, context);
    return 2;
}

// Pushes the record (the program's lastError function, from the registry
// at key) below the message on top; false, with the message popped, when a
// line replaced it.
template <typename Key> bool insertRecord(lua_State* L, Key key)
{
    if constexpr (std::is_same_v<Key, int>)
        lua_rawgeti(L, LUA_REGISTRYINDEX, key);
    else
        lua_rawgetp(L, LUA_REGISTRYINDEX, key);
    if (lua_tocfunction(L, -1) != luaLastError)
    {
        lua_pop(L, 2);
        return false;
    }
    lua_insert(L, -2);
    return true;
}

// The record, the message and the context, from the bottom up, into the
// record's upvalues; pops all three.
void storeRecord(lua_State* L)
{
    lua_setupvalue(L, -3, kContext);
    lua_setupvalue(L, -2, kMessage);
    lua_pop(L, 1);
}

// The message at 1, the context (a light userdata of its text) at 2.
int recordFailedRun(lua_State* L)
{
    const auto* context = static_cast<const char*>(lua_touserdata(L, 2));
    lua_settop(L, 1);
    tellFailed(L, context, lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr);
    recordError(L, context);
    return 0;
}
} // namespace

void recordError(lua_State* L, const char* context)
{
    if (!insertRecord(L, kLastError))
        return;
    const int number = contextNumber(context);
    if (number)
        lua_pushinteger(L, number);
    else
        lua_pushstring(L, context);
    storeRecord(L);
}

// A known context is kept as a number, and so allocates nothing: only an
// unknown one needs the protected call.
void recordFailure(lua_State* L, int record, const char* context)
{
    const int number = contextNumber(context);
    if (!number)
    {
        lua_pushcclosure(L, recordFailedRun, 0);
        lua_insert(L, -2);
        lua_pushlightuserdata(L, const_cast<char*>(context));
        if (lua_pcall(L, 2, 0, 0) != LUA_OK) // out of memory even for this: only the record is lost
            lua_pop(L, 1);
        return;
    }
    tellFailed(L, context, lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr);
    if (!insertRecord(L, record))
        return;
    lua_pushinteger(L, number);
    storeRecord(L);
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

int openLastError(lua_State* L)
{
    lua_pushboolean(L, 0); // no message
    lua_pushboolean(L, 0); // nor context: nothing recorded yet
    lua_pushcclosure(L, luaLastError, 2);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, kLastError);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "lastError");
    return luaL_ref(L, LUA_REGISTRYINDEX);
}
