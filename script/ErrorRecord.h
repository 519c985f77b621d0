#pragma once

struct lua_State;

// The record of the last error or refused scene call of a state, and the
// Lua function lastError() that tells it to scripts. Each error (of a
// line, onFrame, an event handler, the watched file or the start-up chunk) and each refusal
// also goes to the state's output listener as it happens (the output
// panel shows it); the record keeps the last for lastError(). The context is what was running
// ("line", "onFrame", "watch", "init", or a handler's name such as
// "onKeyPressed"), a string literal.

// Pops the message on top of the stack into the record. Inside a Lua call,
// or in protected mode: a context not named above is kept as text.
void recordError(lua_State* L, const char* context);

// The same from outside any Lua call, and the listener told of it (which
// recordError leaves to its caller); record is what openLastError returned.
// A context named above is recorded with no protected call, for it
// allocates nothing; another in protected mode, where running out of memory
// loses only the record.
void recordFailure(lua_State* L, int record, const char* context);

// The message handler of every run: the error's message and a traceback,
// as Lua's own interpreter shows them.
int withTraceback(lua_State* L);

// Sets the global lastError of L, which holds the record; returns the
// reference (in L's registry) that recordFailure finds it by. Raises Lua's
// memory error as the library openers do.
int openLastError(lua_State* L);
