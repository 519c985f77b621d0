#pragma once

#include <cstddef>

struct lua_State;

// The Lua scene functions, one row each in the table of SceneBindings.cpp
// beside their bodies. They act on the object manager of their state's
// interpreter (ScriptManager::setObjectManager), and do nothing while there
// is none. A call with the wrong arguments, an unknown mesh, node or
// material, or a name in use does nothing and returns no values; its
// reason is recorded for lastError() and told to the interpreter's output
// listener, as an error of what runs. The only Lua errors that leave them
// are Lua's own: memory running out, and a stop (Ctrl-C, Escape held, a
// close request) that lands while one runs.
//
// The target is kept where Lua code cannot reach or replace it (the
// interpreter's context, ScriptContext.h): whatever a line does to the
// functions (debug.setupvalue, debug.setmetatable) or to the registry, a
// call finds the real object manager or none.

// One scene function, and what a caller that tries them all needs to know.
struct SceneFunction
{
    const char* name;
    int (*function)(lua_State*); // a lua_CFunction
    // One letter per argument: 's' a name (text, or a number read as one),
    // 'n' a number, 'p' a name or nil (a parent, or none), 'b' a boolean.
    const char* arguments;
    int results;    // how many values a call that succeeds returns; a failed one returns none
    int resultType; // their Lua type (LUA_TNIL when there are none)
};

// Every scene function, in the order the README lists them.
struct SceneFunctionTable
{
    const SceneFunction* first;
    std::size_t size;
    const SceneFunction* begin() const { return first; }
    const SceneFunction* end() const { return first + size; }
};
SceneFunctionTable sceneFunctions();

// Sets every scene function as a global of L (the state's main thread, of
// a ScriptContext). Once per state, before any line runs; like the
// standard libraries' openers it raises Lua's memory error.
void openSceneFunctions(lua_State* L);
