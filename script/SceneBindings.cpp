#include "SceneBindings.h"

#include "BindingSupport.h"
#include "EventHandlers.h"
#include "ProgramBindings.h"
#include "ProgramState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace sceneBindings;
using namespace programBindings;

namespace
{
// ---- Names out of the engine ---------------------------------------------
// Any Lua allocation may run a finalizer, and a finalizer may call the
// scene functions: a node, and the name the engine keeps in it, can go or
// come during any push. So the bytes are first copied, with no Lua call in
// between, into a block that Lua owns (nothing leaks if a push then runs
// out of memory); only then does anything reach Lua.

// The engine's names, in byte order, packed into out when they fit in
// capacity bytes: the count, then each name's length and bytes. Returns the
// bytes they need, or 0 when even listing them failed. No Lua call.
std::size_t packObjectNames(const ObjectManager& objects, char* out, std::size_t capacity) noexcept
{
    try
    {
        std::vector<const Ogre::String*> names(objects.objectCount());
        objects.objectNames(names.data());
        std::size_t needed = sizeof(std::size_t) * (names.size() + 1);
        for (const Ogre::String* name : names)
            needed += name->size();
        if (!out || needed > capacity)
            return needed;
        const std::size_t count = names.size();
        std::memcpy(out, &count, sizeof count);
        out += sizeof count;
        for (const Ogre::String* name : names)
        {
            const std::size_t length = name->size();
            std::memcpy(out, &length, sizeof length);
            std::copy_n(name->data(), length, out + sizeof length); // bytes, not a C string
            out += sizeof length + length;
        }
        return needed;
    }
    catch (...)
    {
        return 0;
    }
}

// A name the engine holds, looked up by lookup() (null for none), as a Lua
// string on top; false when there is none (nothing pushed). The same care
// as above: while the block is made, a finalizer may change the scene, so
// the name is looked up again once the block exists.
template <typename Lookup> bool pushEngineName(lua_State* L, Lookup&& lookup)
{
    for (;;)
    {
        const Ogre::String* name = nullptr;
        if (!quietly([&] { name = lookup(); }) || !name)
            return false;
        const std::size_t length = name->size();
        auto* copy = static_cast<char*>(lua_newuserdata(L, length)); // finalizers may run
        name = nullptr;
        if (!quietly([&] { name = lookup(); }) || !name)
        {
            lua_pop(L, 1);
            return false;
        }
        if (name->size() != length)
        {
            lua_pop(L, 1); // another name now: try again with its length
            continue;
        }
        std::copy_n(name->data(), length, copy); // bytes, not a C string
        lua_pushlstring(L, copy, length);
        lua_remove(L, -2);
        return true;
    }
}

// The parent's name on top, or false when the node is unknown or under the
// root (nothing pushed).
bool pushParentName(lua_State* L, ObjectManager& objects, const char* nodeName)
{
    return pushEngineName(L, [&] { return objects.parentName(nodeName); });
}

// The refusal of an unknown mesh, with the first few the scene can make.
// The list is copied out of the engine into a C buffer before the message
// is made.
bool refuseMesh(lua_State* L, const ObjectManager& objects, const char* meshName)
{
    constexpr int kMeshesListed = 8;
    char list[160] = "";
    quietly(
        [&]
        {
            const std::vector<Ogre::String> names = objects.meshNames();
            std::size_t used = 0;
            for (std::size_t i = 0; i < names.size(); ++i)
            {
                const char* separator = i ? ", " : "";
                const std::size_t room = sizeof list - used;
                if (i == kMeshesListed || std::strlen(separator) + names[i].size() + 6 > room)
                {
                    std::snprintf(list + used, room, "%s...", separator);
                    return;
                }
                used += std::size_t(
                    std::snprintf(list + used, room, "%s%s", separator, names[i].c_str()));
            }
        });
    return refuse(L, "no mesh \"%s\" (%s)", meshName, list);
}

// A float as the shortest decimal that reads back as it, in Lua's double:
// a colour given as 0.2 comes back as 0.2, not as the float's
// 0.200000003. For values from 0 to 1, as colours are.
lua_Number shortestDecimal(float value)
{
    double scale = 1;
    for (int digits = 0; digits < 9; ++digits, scale *= 10)
    {
        const double decimal = std::round(double(value) * scale) / scale;
        if (float(decimal) == value)
            return decimal;
    }
    return value;
}

// ---- The scene functions ---------------------------------------------------

int createObject(lua_State* L)
{
    const char *meshName = nullptr, *nodeName = nullptr;
    ObjectManager* objects = sceneOf(L);
    if (!objects || !argumentCount(L, 2, 2) || !toName(L, 1, meshName) || !toName(L, 2, nodeName) ||
        quietly([&] { objects->createObject(meshName, nodeName); }))
        return 0;
    if (freeName(L, *objects, nodeName))
        refuseMesh(L, *objects, meshName);
    return 0;
}

int createGroup(lua_State* L)
{
    const char* nodeName = nullptr;
    ObjectManager* objects = nodeCall(L, 1, 1, nodeName, false);
    if (objects && !quietly([&] { objects->createGroup(nodeName); }))
        freeName(L, *objects, nodeName);
    return 0;
}

int destroyObject(lua_State* L)
{
    const char* nodeName = nullptr;
    ObjectManager* objects = nodeCall(L, 1, 1, nodeName);
    if (!objects)
        return 0;
    bool kept = true;
    quietly(
        [&]
        {
            objects->destroyObject(nodeName);
            kept = objects->hasNode(nodeName);
        });
    if (kept)
        refuse(L, "\"%s\" carries the camera, which stays", nodeName);
    return 0;
}

int setPosition(lua_State* L)
{
    return setNodeVector(L, [](ObjectManager& objects, const Ogre::String& node,
                               const Ogre::Vector3& v) { objects.setPosition(node, v); });
}

int getPosition(lua_State* L)
{
    return getNodeVector(L, [](const ObjectManager& objects, const Ogre::String& node)
                         { return objects.getPosition(node); });
}

int setOrientation(lua_State* L)
{
    return setNodeVector( // yaw, pitch, roll in degrees
        L,
        [](ObjectManager& objects, const Ogre::String& node, const Ogre::Vector3& angles)
        {
            objects.setOrientation(node, Ogre::Degree(angles.x), Ogre::Degree(angles.y),
                                   Ogre::Degree(angles.z));
        },
        toAngles);
}

int getOrientation(lua_State* L)
{
    return getNodeVector(L, [](const ObjectManager& objects, const Ogre::String& node)
                         { return objects.getOrientation(node); });
}

int setScale(lua_State* L)
{
    return setNodeVector(L, [](ObjectManager& objects, const Ogre::String& node,
                               const Ogre::Vector3& v) { objects.setScale(node, v); });
}

int getScale(lua_State* L)
{
    return getNodeVector(L, [](const ObjectManager& objects, const Ogre::String& node)
                         { return objects.getScale(node); });
}

int lookAt(lua_State* L)
{
    return setNodeVector(L, [](ObjectManager& objects, const Ogre::String& node,
                               const Ogre::Vector3& v) { objects.lookAt(node, v); });
}

int setParent(lua_State* L)
{
    const char *nodeName = nullptr, *parentName = nullptr;
    ObjectManager* objects = nodeCall(L, 2, 2, nodeName);
    if (!objects)
        return 0;
    if (lua_isnil(L, 2)) // back under the scene's root
    {
        quietly([&] { objects->setParentToRoot(nodeName); });
        return 0;
    }
    if (!toName(L, 2, parentName) || !knownNode(L, *objects, parentName))
        return 0;
    bool hung = false;
    quietly(
        [&]
        {
            objects->setParent(nodeName, parentName);
            const Ogre::String* now = objects->parentName(nodeName);
            hung = now && *now == parentName;
        });
    if (!hung)
        refuse(L, "hanging \"%s\" below \"%s\" would make a loop", nodeName, parentName);
    return 0;
}

int getParent(lua_State* L)
{
    const char* nodeName = nullptr;
    ObjectManager* objects = nodeCall(L, 1, kAnyCount, nodeName);
    return objects && pushParentName(L, *objects, nodeName) ? 1 : 0;
}

int objectList(lua_State* L)
{
    ObjectManager* scene = sceneOf(L);
    std::size_t size = scene ? packObjectNames(*scene, nullptr, 0) : 0;
    char* packed = nullptr;
    for (;;) // until the names fit the block made for them
    {
        if (size == 0)
        {
            lua_newtable(L); // no scene, or no memory to list it: no names
            return 1;
        }
        packed = static_cast<char*>(lua_newuserdata(L, size)); // finalizers may run
        const std::size_t needed = packObjectNames(*scene, packed, size);
        if (needed != 0 && needed <= size)
            break;
        lua_pop(L, 1);
        size = needed;
    }
    std::size_t count = 0;
    std::memcpy(&count, packed, sizeof count);
    const char* next = packed + sizeof count;
    lua_createtable(L, count < std::size_t(kAnyCount) ? int(count) : 0, 0);
    for (std::size_t i = 0; i < count; ++i)
    {
        std::size_t length = 0;
        std::memcpy(&length, next, sizeof length);
        lua_pushlstring(L, next + sizeof length, length); // from the block, which Lua holds
        lua_rawseti(L, -2, int(i + 1));
        next += sizeof length + length;
    }
    return 1;
}

// Refused for a node with no object (a group, the camera's node), which has
// nothing to wear a colour.
int setColour(lua_State* L)
{
    const char* nodeName = nullptr;
    Ogre::Vector3 rgb;
    ObjectManager* objects = nodeCall(L, 4, kAnyCount, nodeName, false);
    bool painted = true;
    if (!objects || !toVector(L, 2, rgb) ||
        !onKnownNode(L, *objects, nodeName,
                     [&](ObjectManager& scene, const Ogre::String& node)
                     { painted = scene.setColour(node, Ogre::ColourValue(rgb.x, rgb.y, rgb.z)); }))
        return 0;
    if (!painted)
        return refuse(L, "\"%s\" has no object to colour", nodeName);
    return 0;
}

// The colour setColour gave the node's object, as it gave it (clamped);
// refused for a node with no object, and for an object that shows its
// material's own colours (never coloured, or given a material since): the
// shipped meshes carry theirs in their vertices, which no one colour says.
int getColour(lua_State* L)
{
    const char* nodeName = nullptr;
    ObjectManager* objects = nodeCall(L, 1, kAnyCount, nodeName, false);
    ObjectManager::ObjectColour::Kind kind = ObjectManager::ObjectColour::kNoObject;
    float rgb[3] = {};
    char material[200] = "";
    if (!objects || !onKnownNode(L, *objects, nodeName,
                                 [&](const ObjectManager& scene, const Ogre::String& node)
                                 {
                                     const ObjectManager::ObjectColour found = scene.colourOf(node);
                                     kind = found.kind;
                                     rgb[0] = found.colour.r;
                                     rgb[1] = found.colour.g;
                                     rgb[2] = found.colour.b;
                                     std::snprintf(material, sizeof material, "%s",
                                                   found.material.c_str());
                                 }))
        return 0;
    if (kind == ObjectManager::ObjectColour::kNoObject)
        return refuse(L, "\"%s\" has no object to have a colour", nodeName);
    if (kind == ObjectManager::ObjectColour::kMaterial)
        return refuse(L, "\"%s\" shows its material's own colours (%s), no colour of setColour's",
                      nodeName, material);
    for (const float component : rgb)
        lua_pushnumber(L, shortestDecimal(component)); // pushing numbers never raises
    return 3;
}

int setMaterial(lua_State* L)
{
    const char *nodeName = nullptr, *materialName = nullptr;
    ObjectManager* objects = nodeCall(L, 2, 2, nodeName);
    if (objects && toName(L, 2, materialName) &&
        !quietly([&] { objects->setMaterial(nodeName, materialName); }))
        refuse(L, "no material \"%s\"", materialName);
    return 0;
}

int setBackground(lua_State* L)
{
    Ogre::Vector3 rgb;
    ObjectManager* objects = sceneOf(L);
    if (objects && argumentCount(L, 3, kAnyCount) && toVector(L, 1, rgb))
        quietly([&] { objects->setBackground(Ogre::ColourValue(rgb.x, rgb.y, rgb.z)); });
    return 0;
}

// Nothing to refuse: arguments are ignored, and with no scene only onFrame
// and the event handlers go. The mouse camera comes back on, as at start.
int reset(lua_State* L)
{
    if (ObjectManager* objects = sceneOf(L))
        quietly([&] { objects->reset(); });
    if (ProgramState* state = program(L))
        state->setOrbit(true);
    lua_pushnil(L);
    lua_setglobal(L, "onFrame");
    clearHandlers(L);
    return 0;
}

// The node under the window pixel, nearest the camera.
int pick(lua_State* L)
{
    Ogre::Vector3 at(0, 0, 0);
    ObjectManager* objects = sceneOf(L);
    if (!objects || !argumentCount(L, 2, kAnyCount) || !toFloat(L, 1, at.x) || !toFloat(L, 2, at.y))
        return 0;
    return pushEngineName(L, [&] { return objects->pick(at.x, at.y); }) ? 1 : 0;
}

// setVisible(node, shown): the node and everything below it shown or hidden.
int setVisible(lua_State* L)
{
    const char* nodeName = nullptr;
    ObjectManager* objects = nodeCall(L, 2, 2, nodeName);
    if (objects && lua_type(L, 2) != LUA_TBOOLEAN)
        refuse(L, "argument 2: boolean expected, got %s", luaL_typename(L, 2));
    else if (objects)
        onKnownNode(L, *objects, nodeName,
                    [&](ObjectManager& scene, const Ogre::String& node)
                    { scene.setVisible(node, lua_toboolean(L, 2) != 0); });
    return 0;
}

int isVisible(lua_State* L)
{
    const char* nodeName = nullptr;
    ObjectManager* objects = nodeCall(L, 1, 1, nodeName, false);
    int shown = -1;
    if (objects)
        onKnownNode(L, *objects, nodeName,
                    [&](const ObjectManager& scene, const Ogre::String& node)
                    { shown = scene.isVisible(node) ? 1 : 0; });
    if (shown < 0)
        return 0;
    lua_pushboolean(L, shown); // never raises
    return 1;
}

// ---- The table ---------------------------------------------------------------
// A new scene function is a method of ObjectManager, a body above and a row
// here; the program and the fuzz target take it from here.
const SceneFunction kSceneFunctions[] = {
    // name, body, argument kinds, results and their type on success; what it takes
    {"createObject", createObject, "ss", 0, LUA_TNIL},       // mesh, node
    {"createGroup", createGroup, "s", 0, LUA_TNIL},          // node
    {"destroyObject", destroyObject, "s", 0, LUA_TNIL},      // node
    {"setPosition", setPosition, "snnn", 0, LUA_TNIL},       // node, x, y, z
    {"getPosition", getPosition, "s", 3, LUA_TNUMBER},       // x, y, z
    {"setOrientation", setOrientation, "snnn", 0, LUA_TNIL}, // node, yaw, pitch, roll (degrees)
    {"getOrientation", getOrientation, "s", 3, LUA_TNUMBER}, // yaw, pitch, roll
    {"setScale", setScale, "snnn", 0, LUA_TNIL},             // node, x, y, z
    {"getScale", getScale, "s", 3, LUA_TNUMBER},             // x, y, z
    {"lookAt", lookAt, "snnn", 0, LUA_TNIL},                 // node, world x, y, z
    {"setParent", setParent, "sp", 0, LUA_TNIL},             // node, parent or nil
    {"getParent", getParent, "s", 1, LUA_TSTRING},           // the parent's name
    {"objects", objectList, "", 1, LUA_TTABLE},              // sorted names of every node
    {"setColour", setColour, "snnn", 0, LUA_TNIL},           // node, r, g, b (0-1)
    {"setColor", setColour, "snnn", 0, LUA_TNIL},            // the same, spelt as three.js does
    {"getColour", getColour, "s", 3, LUA_TNUMBER},           // r, g, b as setColour gave them
    {"getColor", getColour, "s", 3, LUA_TNUMBER},            // the same
    {"setMaterial", setMaterial, "ss", 0, LUA_TNIL},         // node, material
    {"setVisible", setVisible, "sb", 0, LUA_TNIL},           // node, shown (with what hangs below)
    {"isVisible", isVisible, "s", 1, LUA_TBOOLEAN},          // whether the node is shown
    {"setBackground", setBackground, "nnn", 0, LUA_TNIL},    // r, g, b (0-1)
    {"reset", reset, "", 0, LUA_TNIL},                       // the scene as at start, onFrame nil
    {"keyDown", keyDown, "s", 1, LUA_TBOOLEAN},              // key names; whether any is held
    {"frameRate", frameRate, "", 1, LUA_TNUMBER},            // frames per second, last second
    {"windowSize", windowSize, "", 2, LUA_TNUMBER},          // width, height in pixels
    {"frameCount", frameCount, "", 1, LUA_TNUMBER},          // frames drawn since start
    {"time", sinceStart, "", 1, LUA_TNUMBER},                // seconds since start, real time
    {"mouse", mouse, "", 2, LUA_TNUMBER},                    // x, y in window pixels
    {"mouseDown", mouseDown, "n", 1, LUA_TBOOLEAN},          // buttons; whether any is held
    {"mouseWheel", mouseWheel, "", 1, LUA_TNUMBER},          // notches since the last frame
    {"orbit", orbit, "b", 0, LUA_TNIL},                      // the mouse camera on (true) or off
    {"pick", pick, "nn", 1, LUA_TSTRING},                    // the node under window pixel x, y
    {"screenshot", screenshot, "p", 1, LUA_TSTRING},         // the next frame as a PNG; the path
    {"showOutput", showOutput, "b", 0, LUA_TNIL},            // whether the output panel shows
    {"clearOutput", clearOutput, "", 0, LUA_TNIL},           // the output panel emptied
};
} // namespace

SceneFunctionTable sceneFunctions()
{
    return {kSceneFunctions, sizeof kSceneFunctions / sizeof *kSceneFunctions};
}

void openSceneFunctions(lua_State* L)
{
    for (const SceneFunction& function : kSceneFunctions)
    {
        lua_pushcfunction(L, function.function); // no upvalue: nothing for Lua to replace
        lua_setglobal(L, function.name);
    }
}
