#pragma once

#include <lua.hpp>

#include <string>

// A global's value as Lua's tostring shows it ("nil" when it is not set).
inline std::string globalText(lua_State* L, const char* name)
{
    lua_getglobal(L, "tostring");
    lua_getglobal(L, name);
    lua_call(L, 1, 1);
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
}
