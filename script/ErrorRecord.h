#pragma once

struct lua_State;

// The record of the last error or refused scene call of a state, and the
// Lua function lastError() that tells it. A failing line shows nothing, and
// a broken onFrame goes without a word: lastError() tells what happened.
// The context is what was running ("line", "onFrame", "watch", "init"), a
// string literal.

// Pops the message on top of the stack into the record. The registry may
// grow, so this runs in protected mode, or inside a Lua call.
void recordError(lua_State* L, const char* context);

// The same from outside any Lua call: recorded in protected mode, and
// popped. Out of memory even for this, only the record is lost.
void recordFailure(lua_State* L, const char* context);

// The message handler of every run: the error's message and a traceback,
// as Lua's own interpreter shows them.
int withTraceback(lua_State* L);

// Sets the global lastError of L.
void openLastError(lua_State* L);
