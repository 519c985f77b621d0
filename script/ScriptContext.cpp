#include "ScriptContext.h"

#include <lua.hpp>

#include <cstdio>

namespace
{
void* allocate(void* context, void* block, std::size_t oldSize, std::size_t newSize)
{
    return allocateWithin(static_cast<ScriptContext*>(context)->memory, block, oldSize, newSize);
}

// As the auxiliary library's own: say what went wrong before Lua aborts.
int panic(lua_State* L)
{
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
    std::fflush(stderr);
    return 0;
}
} // namespace

lua_State* newContextState(ScriptContext& context)
{
    lua_State* L = lua_newstate(allocate, &context);
    if (L)
        lua_atpanic(L, panic);
    context.state = L;
    return L;
}

// The allocator itself tells a state of ours: its userdata is then ours.
ScriptContext* contextOf(lua_State* L)
{
    void* context = nullptr;
    return lua_getallocf(L, &context) == allocate ? static_cast<ScriptContext*>(context) : nullptr;
}

ScriptContext* contextOfCall(lua_State* L)
{
    ScriptContext* context = contextOf(L);
    if (!context)
        return nullptr;
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    const bool forged = lua_tothread(L, -1) != context->state;
    lua_pop(L, 1);
    return forged ? nullptr : context;
}
