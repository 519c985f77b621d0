#pragma once

// The machinery every scene function of SceneBindings.cpp is made of: the
// state's target, refusals, the argument readers and the shapes of the
// calls. Only the bindings include it.

#include "SceneBindings.h"
#include "scene/ObjectManager.h"

#include <lua.hpp>

#include <limits>

class ProgramState;

// Lua unwinds with longjmp, which skips C++ destructors: every Lua call that
// may raise (conversions and results can run out of memory) is made before
// or after any C++ object with a destructor exists, and no C++ exception
// ever leaves these functions.

namespace sceneBindings
{
// ---- The target ------------------------------------------------------------
// Each state's object manager and program are its interpreter's context's
// (ScriptContext.h), found from any thread of the state, coroutines
// included. Lua code can reach the registry slot that names the main
// thread (debug.getregistry), but replacing it only makes the lookup find
// nothing; the pointers themselves are out of Lua's reach. All live on the
// render thread.

// The object manager of the state the call came from, or null.
ObjectManager* sceneOf(lua_State* L);

// ---- Refusals --------------------------------------------------------------
// A call that does nothing says why, to whoever the state's owner named:
// the running function's name and the reason, after where it was called
// from, as luaL_error would put it, but without raising and without a
// traceback (a line may refuse thousands of calls a frame). The message is
// made only of what the call has: its arguments, which stay on the stack,
// and text in C buffers. Memory running out while it is made is Lua's
// memory error, like any other in a scene function.

// Records the reason (printf's format and values; numbers as Lua writes
// them, %.14g); false, for the caller to return. The message is built in
// one buffer and becomes one Lua string: refusing stays within a few times
// the price of a call that acts. A reason longer than its buffer is cut.
bool refuse(lua_State* L, const char* format, ...);

// The running program of the state the call came from, or null.
ProgramState* program(lua_State* L);

// ---- Argument conversion ---------------------------------------------------

// A name as the engine's C string: text, or a number converted in place.
// Anything else fails, and so does text holding a NUL byte: the engine
// would read it cut short, and the shorter name may be another node's.
bool toName(lua_State* L, int index, const char*& out);

// A number as the engine's float. Non-numeric text reads as 0. A value
// without a finite float fails: the engine rejects such values.
bool toFloat(lua_State* L, int index, float& out);

// Three numbers from index on: x, y, z (a trivial type, safe to unwind past).
bool toVector(lua_State* L, int index, Ogre::Vector3& out);

// An angle in degrees, reduced to a single turn while it is still Lua's
// double: an angle that grows frame after frame (10800045.5 is 30,000 turns
// and 45.5) would lose its fraction if it were narrowed first. The same
// values fail as for toFloat.
bool toAngle(lua_State* L, int index, float& out);

// Three angles from index on: yaw, pitch, roll.
bool toAngles(lua_State* L, int index, Ogre::Vector3& out);

using VectorConverter = bool (*)(lua_State*, int, Ogre::Vector3&);

// Runs a scene operation; engine failures (unknown mesh or node, name in
// use) are dropped, so the script goes on with its next statement.
template <typename Operation> bool quietly(Operation&& operation) noexcept
{
    try
    {
        operation();
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// Whether the name is free for a new node, or the refusal that a node has
// it already (or that it is empty).
bool freeName(lua_State* L, const ObjectManager& objects, const char* nodeName);

// Whether the scene has the node, or the refusal that it has none.
bool knownNode(lua_State* L, const ObjectManager& objects, const char* nodeName);

// ---- The shapes of the scene functions -------------------------------------

constexpr int kAnyCount = std::numeric_limits<int>::max();

// Between least and most arguments, or the refusal.
bool argumentCount(lua_State* L, int least, int most);

// The preamble of every call on one node: between least and most arguments,
// the first the name of a node the scene has (or, for a node still to be
// made, any name). The object manager to act on, or null when the call
// does nothing (wrong arguments, no such node, or no scene).
ObjectManager* nodeCall(lua_State* L, int least, int most, const char*& nodeName,
                        bool mustExist = true);

// Runs operation(objects, name) on a node the scene has, with the name made
// once for both the lookup and the operation; false, and the refusal, for
// an unknown node. Engine failures are dropped as by quietly.
template <typename Operation>
bool onKnownNode(lua_State* L, ObjectManager& objects, const char* nodeName, Operation&& operation)
{
    bool known = true;
    quietly(
        [&]
        {
            const Ogre::String name(nodeName);
            known = objects.hasNode(name);
            if (known)
                operation(objects, name);
        });
    return known || refuse(L, "no node named \"%s\"", nodeName);
}

// A node name and three numbers (arguments after the fourth are ignored),
// handed to operation(objects, node, vector).
template <typename Operation>
int setNodeVector(lua_State* L, Operation&& operation, VectorConverter convert = toVector)
{
    const char* nodeName = nullptr;
    Ogre::Vector3 value;
    ObjectManager* objects = nodeCall(L, 4, kAnyCount, nodeName, false);
    if (objects && convert(L, 2, value))
        onKnownNode(L, *objects, nodeName,
                    [&](ObjectManager& scene, const Ogre::String& node)
                    { operation(scene, node, value); });
    return 0;
}

// A node name (arguments after the first are ignored); the three numbers
// read(objects, node) gives, or nothing.
template <typename Read> int getNodeVector(lua_State* L, Read&& read)
{
    const char* nodeName = nullptr;
    ObjectManager* objects = nodeCall(L, 1, kAnyCount, nodeName, false);
    Ogre::Vector3 value;
    bool done = false;
    if (!objects ||
        !onKnownNode(L, *objects, nodeName,
                     [&](ObjectManager& scene, const Ogre::String& node)
                     {
                         value = read(scene, node);
                         done = true;
                     }) ||
        !done)
        return 0;
    lua_pushnumber(L, value.x); // pushing numbers never raises
    lua_pushnumber(L, value.y);
    lua_pushnumber(L, value.z);
    return 3;
}

} // namespace sceneBindings
