#pragma once

#include <cstddef>

struct lua_State;
class ObjectManager;
class ProgramState;

// The Lua scene functions: createObject, setPosition and the rest, one row
// each in the table of SceneBindings.cpp beside their bodies. They act on
// the object manager their state was given (setSceneTarget), and do nothing
// while there is none. A failure is silent: a call with the wrong
// arguments, an unknown mesh, node or material, or a name in use does
// nothing and returns no values. The only Lua errors that leave them are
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
    // 'n' a number, 'p' a name or nil (a parent, or none).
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

// Sets every scene function as a global of L, acting on nothing until
// setSceneTarget names an object manager. Once per state, before any line
// runs; like the standard libraries' openers it raises Lua's memory error.
void openSceneFunctions(lua_State* L);

// The object manager the scene functions of L act on from now on; null for
// none. Makes no Lua allocation, so it may be called at any time.
void setSceneTarget(lua_State* L, ObjectManager* objects);

// The running program keyDown and frameRate of L ask from now on; null for
// none (keyDown is then false, frameRate 0). Kept as the target is.
void setSceneProgram(lua_State* L, const ProgramState* program);
