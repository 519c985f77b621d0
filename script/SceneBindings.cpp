#include "SceneBindings.h"

#include "ProgramState.h"
#include "ScriptManager.h"
#include "scene/ObjectManager.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <limits>

// Lua unwinds with longjmp, which skips C++ destructors: every Lua call that
// may raise (conversions and results can run out of memory) is made before
// or after any C++ object with a destructor exists, and no C++ exception
// ever leaves these functions.

namespace
{
// The object manager of the interpreter the call came from.
ObjectManager* target(lua_State* L)
{
    const auto* scripts = static_cast<const ScriptManager*>(lua_touserdata(L, lua_upvalueindex(1)));
    return scripts ? scripts->objectManager() : nullptr;
}

// The running program's keyboard and frame statistics; null in a state
// without a program (tests, the fuzz target).
const ProgramState* program(lua_State* L)
{
    const auto* scripts = static_cast<const ScriptManager*>(lua_touserdata(L, lua_upvalueindex(1)));
    return scripts ? scripts->programState() : nullptr;
}

// ---- Argument conversion ---------------------------------------------------

// A name as the engine's C string: text, or a number converted in place.
// Anything else fails, and so does text holding a NUL byte: the engine
// would read it cut short, and the shorter name may be another node's.
bool toName(lua_State* L, int index, const char*& out)
{
    std::size_t length = 0;
    out = lua_tolstring(L, index, &length);
    return out && std::strlen(out) == length;
}

// Whether the number has a finite float value: not nan or inf, and not
// beyond the float range, where narrowing would be undefined.
bool hasFloatValue(lua_Number value)
{
    return std::fabs(value) <= lua_Number(std::numeric_limits<float>::max());
}

// A number as the engine's float. Non-numeric text reads as 0. A value
// without a finite float fails: the engine rejects such values.
bool toFloat(lua_State* L, int index, float& out)
{
    const lua_Number value = lua_tonumberx(L, index, nullptr);
    if (!hasFloatValue(value))
        return false;
    out = float(value);
    return true;
}

// Three numbers from index on: x, y, z (a trivial type, safe to unwind past).
bool toVector(lua_State* L, int index, Ogre::Vector3& out)
{
    return toFloat(L, index, out.x) && toFloat(L, index + 1, out.y) && toFloat(L, index + 2, out.z);
}

// An angle in degrees, reduced to a single turn while it is still Lua's
// double: an angle that grows frame after frame (10800045.5 is 30,000 turns
// and 45.5) would lose its fraction if it were narrowed first. The same
// values fail as for toFloat.
bool toAngle(lua_State* L, int index, float& out)
{
    const lua_Number value = lua_tonumberx(L, index, nullptr);
    if (!hasFloatValue(value))
        return false;
    out = float(std::fmod(value, lua_Number(360))); // fmod is exact
    return true;
}

// Three angles from index on: yaw, pitch, roll.
bool toAngles(lua_State* L, int index, Ogre::Vector3& out)
{
    return toAngle(L, index, out.x) && toAngle(L, index + 1, out.y) && toAngle(L, index + 2, out.z);
}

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

// ---- The shapes of the scene functions -------------------------------------

// A node name and three numbers (arguments after the fourth are ignored),
// handed to operation(objects, node, vector).
template <typename Operation>
int setNodeVector(lua_State* L, Operation&& operation, VectorConverter convert = toVector)
{
    const char* nodeName = nullptr;
    Ogre::Vector3 value;
    if (lua_gettop(L) < 4 || !toName(L, 1, nodeName) || !convert(L, 2, value))
        return 0;
    if (ObjectManager* objects = target(L))
        quietly([&] { operation(*objects, nodeName, value); });
    return 0;
}

// A node name and a second name (exactly two arguments).
template <typename Operation> int setNodeName(lua_State* L, Operation&& operation)
{
    const char *nodeName = nullptr, *otherName = nullptr;
    if (lua_gettop(L) != 2 || !toName(L, 1, nodeName) || !toName(L, 2, otherName))
        return 0;
    if (ObjectManager* objects = target(L))
        quietly([&] { operation(*objects, nodeName, otherName); });
    return 0;
}

// A node name (arguments after the first are ignored); the three numbers
// read(objects, node) gives, or nothing.
template <typename Read> int getNodeVector(lua_State* L, Read&& read)
{
    const char* nodeName = nullptr;
    if (lua_gettop(L) < 1 || !toName(L, 1, nodeName))
        return 0;
    ObjectManager* objects = target(L);
    Ogre::Vector3 value;
    if (!objects || !quietly([&] { value = read(*objects, nodeName); }))
        return 0;
    lua_pushnumber(L, value.x); // pushing numbers never raises
    lua_pushnumber(L, value.y);
    lua_pushnumber(L, value.z);
    return 3;
}
} // namespace

// ---- The scene functions ---------------------------------------------------

int luaCreateObject(lua_State* L)
{
    return setNodeName(L, [](ObjectManager& objects, const char* meshName, const char* nodeName)
                       { objects.createObject(meshName, nodeName); });
}

// A node name (exactly one argument), handed to operation(objects, node).
template <typename Operation> int onNode(lua_State* L, Operation&& operation)
{
    const char* nodeName = nullptr;
    if (lua_gettop(L) != 1 || !toName(L, 1, nodeName))
        return 0;
    if (ObjectManager* objects = target(L))
        quietly([&] { operation(*objects, nodeName); });
    return 0;
}

int luaCreateGroup(lua_State* L)
{
    return onNode(L, [](ObjectManager& objects, const char* node) { objects.createGroup(node); });
}

int luaDestroyObject(lua_State* L)
{
    return onNode(L, [](ObjectManager& objects, const char* node) { objects.destroyObject(node); });
}

int luaSetPosition(lua_State* L)
{
    return setNodeVector(L, [](ObjectManager& objects, const char* node, const Ogre::Vector3& v)
                         { objects.setPosition(node, v); });
}

int luaSetOrientation(lua_State* L)
{
    return setNodeVector( // yaw, pitch, roll in degrees
        L,
        [](ObjectManager& objects, const char* node, const Ogre::Vector3& angles)
        {
            objects.setOrientation(node, Ogre::Degree(angles.x), Ogre::Degree(angles.y),
                                   Ogre::Degree(angles.z));
        },
        toAngles);
}

int luaSetScale(lua_State* L)
{
    return setNodeVector(L, [](ObjectManager& objects, const char* node, const Ogre::Vector3& v)
                         { objects.setScale(node, v); });
}

int luaLookAt(lua_State* L)
{
    return setNodeVector(L, [](ObjectManager& objects, const char* node, const Ogre::Vector3& v)
                         { objects.lookAt(node, v); });
}

int luaSetColour(lua_State* L)
{
    return setNodeVector(L, [](ObjectManager& objects, const char* node, const Ogre::Vector3& v)
                         { objects.setColour(node, Ogre::ColourValue(v.x, v.y, v.z)); });
}

int luaGetPosition(lua_State* L)
{
    return getNodeVector(L, [](const ObjectManager& objects, const char* node)
                         { return objects.getPosition(node); });
}

int luaGetOrientation(lua_State* L)
{
    return getNodeVector(L, [](const ObjectManager& objects, const char* node)
                         { return objects.getOrientation(node); });
}

int luaGetScale(lua_State* L)
{
    return getNodeVector(L, [](const ObjectManager& objects, const char* node)
                         { return objects.getScale(node); });
}

int luaSetMaterial(lua_State* L)
{
    return setNodeName(L, [](ObjectManager& objects, const char* node, const char* material)
                       { objects.setMaterial(node, material); });
}

int luaSetParent(lua_State* L)
{
    if (lua_gettop(L) == 2 && lua_isnil(L, 2)) // back under the scene's root
    {
        const char* nodeName = nullptr;
        if (!toName(L, 1, nodeName))
            return 0;
        if (ObjectManager* objects = target(L))
            quietly([&] { objects->setParentToRoot(nodeName); });
        return 0;
    }
    return setNodeName(L, [](ObjectManager& objects, const char* node, const char* parent)
                       { objects.setParent(node, parent); });
}

int luaGetParent(lua_State* L)
{
    const char* nodeName = nullptr;
    if (lua_gettop(L) < 1 || !toName(L, 1, nodeName))
        return 0;
    ObjectManager* objects = target(L);
    const Ogre::String* parent = nullptr; // the engine's own copy: nothing here to destroy
    if (!objects || !quietly([&] { parent = objects->parentName(nodeName); }) || !parent)
        return 0;
    lua_pushlstring(L, parent->data(), parent->size());
    return 1;
}

int luaObjects(lua_State* L)
{
    ObjectManager* objects = target(L);
    const std::size_t count = objects ? objects->objectCount() : 0;
    // The engine's names, sorted in a block Lua owns, so that running out of
    // memory while the table fills leaks nothing.
    auto** names = static_cast<const Ogre::String**>(lua_newuserdata(L, count * sizeof(void*)));
    if (objects)
        objects->objectNames(names);
    lua_createtable(L, int(count), 0);
    for (std::size_t i = 0; i < count; ++i)
    {
        lua_pushlstring(L, names[i]->data(), names[i]->size());
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

int luaSetBackground(lua_State* L)
{
    Ogre::Vector3 rgb;
    if (lua_gettop(L) < 3 || !toVector(L, 1, rgb))
        return 0;
    if (ObjectManager* objects = target(L))
        quietly([&] { objects->setBackground(Ogre::ColourValue(rgb.x, rgb.y, rgb.z)); });
    return 0;
}

// ---- The running program ---------------------------------------------------

// As love.keyboard.isDown: true when any of the named keys is held.
int luaKeyDown(lua_State* L)
{
    const ProgramState* state = program(L);
    bool held = false;
    const int count = lua_gettop(L);
    for (int i = 1; i <= count && state && !held; ++i)
    {
        const char* keyName = nullptr;
        held = toName(L, i, keyName) && state->keyDown(keyName);
    }
    lua_pushboolean(L, held);
    return 1;
}

int luaFrameRate(lua_State* L)
{
    const ProgramState* state = program(L);
    lua_pushnumber(L, state ? state->frameRate() : 0);
    return 1;
}
