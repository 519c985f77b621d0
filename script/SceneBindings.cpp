#include "SceneBindings.h"

#include "ScriptManager.h"
#include "scene/ObjectManager.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <limits>

// Lua unwinds with longjmp, which skips C++ destructors: every Lua call that
// may raise (conversions can run out of memory) is made before any C++
// object with a destructor exists, and no C++ exception ever leaves these
// functions.

namespace
{
ObjectManager* target()
{
    ScriptManager* scripts = ScriptManager::existing();
    return scripts ? scripts->objectManager() : nullptr;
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
} // namespace

// ---- The scene functions ---------------------------------------------------

int luaCreateObject(lua_State* L)
{
    const char *meshName = nullptr, *nodeName = nullptr;
    if (lua_gettop(L) != 2 || !toName(L, 1, meshName) || !toName(L, 2, nodeName))
        return 0;
    if (ObjectManager* objects = target())
        quietly([&] { objects->createObject(meshName, nodeName); });
    return 0;
}

int luaDestroyObject(lua_State* L)
{
    const char* nodeName = nullptr;
    if (lua_gettop(L) != 1 || !toName(L, 1, nodeName))
        return 0;
    if (ObjectManager* objects = target())
        quietly([&] { objects->destroyObject(nodeName); });
    return 0;
}

int luaSetPosition(lua_State* L)
{
    const char* nodeName = nullptr;
    Ogre::Vector3 position;
    if (lua_gettop(L) < 4 || !toName(L, 1, nodeName) || !toVector(L, 2, position))
        return 0;
    if (ObjectManager* objects = target())
        quietly([&] { objects->setPosition(nodeName, position); });
    return 0;
}

int luaSetOrientation(lua_State* L)
{
    const char* nodeName = nullptr;
    float yaw = 0, pitch = 0, roll = 0; // degrees
    if (lua_gettop(L) < 4 || !toName(L, 1, nodeName) || !toAngle(L, 2, yaw) ||
        !toAngle(L, 3, pitch) || !toAngle(L, 4, roll))
        return 0;
    if (ObjectManager* objects = target())
        quietly(
            [&] {
                objects->setOrientation(nodeName, Ogre::Degree(yaw), Ogre::Degree(pitch),
                                        Ogre::Degree(roll));
            });
    return 0;
}

int luaSetScale(lua_State* L)
{
    const char* nodeName = nullptr;
    Ogre::Vector3 scale;
    if (lua_gettop(L) < 4 || !toName(L, 1, nodeName) || !toVector(L, 2, scale))
        return 0;
    if (ObjectManager* objects = target())
        quietly([&] { objects->setScale(nodeName, scale); });
    return 0;
}

int luaGetPosition(lua_State* L)
{
    const char* nodeName = nullptr;
    if (lua_gettop(L) < 1 || !toName(L, 1, nodeName))
        return 0;
    ObjectManager* objects = target();
    Ogre::Vector3 position;
    if (!objects || !quietly([&] { position = objects->getPosition(nodeName); }))
        return 0;
    lua_pushnumber(L, position.x); // pushing numbers never raises
    lua_pushnumber(L, position.y);
    lua_pushnumber(L, position.z);
    return 3;
}
