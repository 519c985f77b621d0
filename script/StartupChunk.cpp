#include "ScriptManager.h"

#include "ErrorRecord.h"
#include "platform/Folders.h"
#include "platform/StandardOutput.h"

#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

// The start-up chunk: what LUA_INIT_5_2, or else LUA_INIT, holds, run once
// before the first frame.

namespace
{
// Called in protected mode: the loaded chunk, or its error, which, as for
// a line, has no traceback to show.
// The text (index 1) and the chunk's name (index 2) come as light userdata,
// so that nothing is allocated outside the protected call. Text that starts
// with '@' names a file, as in LUA_INIT.
int loadStartupChunk(lua_State* L)
{
    const char* text = static_cast<const char*>(lua_touserdata(L, 1));
    const char* name = static_cast<const char*>(lua_touserdata(L, 2));
    const int status = text[0] == '@' ? luaL_loadfile(L, text + 1)
                                      : luaL_loadbuffer(L, text, std::strlen(text), name);
    return status == LUA_OK ? 1 : lua_error(L);
}
} // namespace

// As Lua's own interpreter: LUA_INIT_5_2 wins over LUA_INIT, even when empty.
void ScriptManager::runStartupChunk()
{
    if (!mState)
        return;
    // In UTF-8 on every system, as Lua's file functions read a name.
    const char* name = "=LUA_INIT_5_2";
    std::optional<std::string> value = environmentVariable(name + 1);
    if (!value)
    {
        name = "=LUA_INIT";
        value = environmentVariable(name + 1);
    }
    if (!value)
        return;
    const char* text = value->c_str();
    const int top = lua_gettop(mState);
    runningAs("init");
    lua_pushcclosure(mState, loadStartupChunk, 0);
    lua_pushlightuserdata(mState, const_cast<char*>(text));
    lua_pushlightuserdata(mState, const_cast<char*>(name));
    int status = lua_pcall(mState, 2, 1, 0);
    if (status == LUA_OK)
        status = runGuarded(0, 0);
    if (status != LUA_OK)
        recordFailure(mState, mErrorRecord, "init");
    lua_settop(mState, top);
    flushStandardOutput();
}
