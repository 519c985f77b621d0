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

// A number as the engine's float. Non-numeric text reads as 0. A value
// that has no finite float (nan, inf, beyond the float range) fails: the
// narrowing would be undefined and the engine rejects such values.
bool toFloat(lua_State* L, int index, float& out)
{
    const lua_Number value = lua_tonumberx(L, index, nullptr);
    if (!(std::fabs(value) <= lua_Number(std::numeric_limits<float>::max())))
        return false;
    out = float(value);
    return true;
}

// Three numbers from index on: x, y, z (a trivial type, safe to unwind past).
bool toVector(lua_State* L, int index, Ogre::Vector3& out)
{
    return toFloat(L, index, out.x) && toFloat(L, index + 1, out.y) && toFloat(L, index + 2, out.z);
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
    Ogre::Vector3 angles; // yaw, pitch, roll in degrees
    if (lua_gettop(L) < 4 || !toName(L, 1, nodeName) || !toVector(L, 2, angles))
        return 0;
    if (ObjectManager* objects = target())
        quietly(
            [&]
            {
                objects->setOrientation(nodeName, Ogre::Degree(angles.x), Ogre::Degree(angles.y),
                                        Ogre::Degree(angles.z));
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
