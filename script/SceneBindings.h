#pragma once

#include <cstddef>

struct lua_State;
class ObjectManager;
class ProgramState;

// The Lua scene functions, one row each in the table of SceneBindings.cpp
// beside their bodies. They act on the object manager their state was given
// (setSceneTarget), and do nothing while there is none. A failure shows
// nothing: a call with the wrong arguments, an unknown mesh, node or
// material, or a name in use does nothing and returns no values, and its
// reason goes to the state's owner (RefusalSink). The only Lua errors that
// leave them are
// Lua's own: memory running out, and a stop (Ctrl-C, Escape held, a close
// request) that lands while one runs.
//
// The target is kept where Lua code cannot reach or replace it: whatever a
// line does to the functions (debug.setupvalue, debug.setmetatable) or to
// the registry, a call finds the real object manager or none.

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

// Where a state's refused calls go: called with the message on top of L's
// stack, which it pops; it may raise Lua's memory error. The message names
// the function, the reason and the value, after where the call was made
// (luaL_where), and holds no traceback.
using RefusalSink = void (*)(lua_State* L, void* owner);

// Sets every scene function as a global of L (the state's main thread),
// acting on nothing until setSceneTarget names an object manager; refusals
// go to refusals(L, owner), when given. Once per state, before any line
// runs; like the standard libraries' openers it raises Lua's memory error.
void openSceneFunctions(lua_State* L, RefusalSink refusals = nullptr, void* owner = nullptr);

// The object manager the scene functions of L act on from now on; null for
// none. Makes no Lua allocation, so it may be called at any time.
void setSceneTarget(lua_State* L, ObjectManager* objects);

// Before L is closed: its scene functions then act on nothing and record
// nothing, in the finalizers lua_close runs included.
void closeSceneFunctions(lua_State* L);

// The running program keyDown and frameRate of L ask from now on; null for
// none (keyDown is then false, frameRate 0). Kept as the target is.
void setSceneProgram(lua_State* L, ProgramState* program);
