#include "Sandbox.h"

#include <lua.hpp>

#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace
{
constexpr long kInstructionBudget = 200000; // Lua VM instructions per chunk
constexpr int kHookEvery = 100;             // instructions between two budget checks
constexpr size_t kMemoryCap = 256u << 20;

long sSpent = 0;      // instructions run by the current chunk, to the last check
long long sInUse = 0; // may dip below 0: blocks from before confine() are freed here too

void countInstructions(lua_State* L, lua_Debug*)
{
    sSpent += kHookEvery;
    if (sSpent > kInstructionBudget)
        luaL_error(L, "instruction budget spent");
}

// Lua's allocator contract: nsize 0 frees, otherwise (re)allocates; a null
// result is an out-of-memory error inside Lua.
void* cappedAlloc(void*, void* block, size_t oldSize, size_t newSize)
{
    const long long old = block ? static_cast<long long>(oldSize) : 0;
    if (newSize == 0)
    {
        std::free(block);
        sInUse -= old;
        return nullptr;
    }
    if (sInUse - old + static_cast<long long>(newSize) > static_cast<long long>(kMemoryCap))
        return nullptr;
    void* grown = std::realloc(block, newSize);
    if (grown)
        sInUse = sInUse - old + static_cast<long long>(newSize);
    return grown;
}

void removeField(lua_State* L, const char* table, const char* field)
{
    lua_getglobal(L, table);
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        lua_setfield(L, -2, field);
    }
    lua_pop(L, 1);
}
} // namespace

namespace sandbox
{
void confine(lua_State* L)
{
    for (const char* f : {"execute", "remove", "rename", "exit", "tmpname"})
        removeField(L, "os", f);
    for (const char* f : {"open", "popen", "output", "lines"})
        removeField(L, "io", f);
    removeField(L, "package", "loadlib");
    removeField(L, "debug", "sethook"); // would lift the instruction budget
    for (const char* g : {"dofile", "loadfile", "require"})
    {
        lua_pushnil(L);
        lua_setglobal(L, g);
    }
    // Blocks the state already holds were counted by the old allocator;
    // counting starts from here, which only makes the cap a little looser.
    // Lua 5.2 does not check binary chunks, and a malformed one can crash
    // the interpreter itself: generated lines may load source text only.
    luaL_dostring(L, "local load = load "
                     "_G.load = function(s, n, _, e) return load(s, n, 't', e) end "
                     "_G.loadstring = function(s, n) return load(s, n, 't') end");
    lua_setallocf(L, cappedAlloc, nullptr);
    lua_sethook(L, countInstructions, LUA_MASKCOUNT, kHookEvery);
}

void newChunk()
{
    sSpent = 0;
}

void quietStandardStreams()
{
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    close(null);
}
} // namespace sandbox
