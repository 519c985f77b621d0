#include "SceneBindings.h"

#include "ScriptManager.h"
#include "scene/ObjectManager.h"

#include <lua.hpp>

#include <cmath>
#include <limits>

// Lua unwinds with longjmp, which skips C++ destructors: every Lua call that
// may raise (conversions can run out of memory) is made before any C++
// object exists, and no C++ exception ever leaves these functions.

namespace
{
ObjectManager* target()
{
    ScriptManager* scripts = ScriptManager::existing();
    return scripts ? scripts->objectManager() : nullptr;
}

// A coordinate as the engine's float. Non-numeric text reads as 0. A value
// that has no finite float (nan, inf, beyond the float range) fails: the
// narrowing would be undefined and the engine rejects such positions.
bool toCoordinate(lua_State* L, int index, float& out)
{
    const lua_Number value = lua_tonumberx(L, index, nullptr);
    if (!(std::fabs(value) <= lua_Number(std::numeric_limits<float>::max())))
        return false;
    out = float(value);
    return true;
}
} // namespace

int luaCreateObject(lua_State* L)
{
    if (lua_gettop(L) != 2)
        return 0;
    const char* meshName = lua_tolstring(L, 1, nullptr); // numbers convert in place
    const char* nodeName = lua_tolstring(L, 2, nullptr);
    ObjectManager* objects = target();
    if (!meshName || !nodeName || !objects)
        return 0; // a name that is neither text nor a number, or no scene to act on
    try
    {
        objects->createObject(meshName, nodeName);
    }
    catch (...)
    {
        // dropped: engine failures (unknown mesh, name in use) are silent
    }
    return 0;
}

int luaSetPosition(lua_State* L)
{
    if (lua_gettop(L) < 4)
        return 0;
    const char* nodeName = lua_tolstring(L, 1, nullptr);
    float x = 0, y = 0, z = 0;
    const bool finite = toCoordinate(L, 2, x) && toCoordinate(L, 3, y) && toCoordinate(L, 4, z);
    ObjectManager* objects = target();
    if (!nodeName || !finite || !objects)
        return 0;
    try
    {
        objects->setPosition(nodeName, Ogre::Vector3(x, y, z));
    }
    catch (...)
    {
        // dropped: an unknown node is a silent failure
    }
    return 0;
}
