#pragma once

#include <optional>
#include <string>

struct lua_State;

// The start-up chunk: what LUA_INIT_5_2, or else LUA_INIT, holds, run once
// before the first frame (ScriptManager::runStartupChunk).
struct StartupChunk
{
    std::string text; // a chunk, or "@file" for a file
    const char* name; // the chunk's name, "=LUA_INIT_5_2" or "=LUA_INIT"
};

// As Lua's own interpreter: LUA_INIT_5_2 wins over LUA_INIT, even when
// empty; nothing when neither is set.
std::optional<StartupChunk> startupChunk();

// Called in protected mode: the loaded chunk, or its error, which, as for a
// line, has no traceback to show. The text (index 1) and the chunk's name
// (index 2) come as light userdata, so that nothing is allocated outside
// the protected call.
int loadStartupChunk(lua_State* L);
