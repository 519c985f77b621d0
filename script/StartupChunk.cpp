#include "StartupChunk.h"

#include "platform/Folders.h"

#include <lua.hpp>

#include <cstring>
#include <utility>

// In UTF-8 on every system, as Lua's file functions read a name.
std::optional<StartupChunk> startupChunk()
{
    const char* name = "=LUA_INIT_5_2";
    std::optional<std::string> value = environmentVariable(name + 1);
    if (!value)
    {
        name = "=LUA_INIT";
        value = environmentVariable(name + 1);
    }
    if (!value)
        return std::nullopt;
    return StartupChunk{std::move(*value), name};
}

// Text that starts with '@' names a file, as in LUA_INIT.
int loadStartupChunk(lua_State* L)
{
    const char* text = static_cast<const char*>(lua_touserdata(L, 1));
    const char* name = static_cast<const char*>(lua_touserdata(L, 2));
    const int status = text[0] == '@' ? luaL_loadfile(L, text + 1)
                                      : luaL_loadbuffer(L, text, std::strlen(text), name);
    return status == LUA_OK ? 1 : lua_error(L);
}
