#include "SceneBindings.h"

#include "ProgramState.h"
#include "scene/ObjectManager.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

// Lua unwinds with longjmp, which skips C++ destructors: every Lua call that
// may raise (conversions and results can run out of memory) is made before
// or after any C++ object with a destructor exists, and no C++ exception
// ever leaves these functions.

namespace
{
// ---- The target ------------------------------------------------------------
// Each state's object manager and where its refusals go, found by the
// state's main thread: the same for every coroutine of it. Lua code can
// reach the registry slot that names the main thread (debug.getregistry),
// but replacing it only makes the lookup find nothing; the pointers
// themselves are out of Lua's reach. The program has one state, the tests a
// few; all live on the render thread.
struct Target
{
    const lua_State* state; // a main thread
    ObjectManager* objects; // null: the calls do nothing
    RefusalSink refusals;   // null: refusals are dropped
    void* refusalsOwner;    // handed to refusals
    ProgramState* program;  // keys, mouse, frame rate; null: none
};

std::vector<Target>& targets()
{
    static std::vector<Target> all;
    return all;
}

// The record of the state the call came from, or null. Pushes and pops one
// value, which never allocates.
const Target* target(lua_State* L)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    const lua_State* state = lua_tothread(L, -1);
    lua_pop(L, 1);
    for (const Target& t : targets())
        if (t.state == state)
            return &t;
    return nullptr;
}

ObjectManager* sceneOf(lua_State* L)
{
    const Target* t = target(L);
    return t ? t->objects : nullptr;
}

// ---- Refusals --------------------------------------------------------------
// A call that does nothing says why, to whoever the state's owner named:
// the running function's name and the reason, after where it was called
// from, as luaL_error would put it, but without raising and without a
// traceback (a line may refuse thousands of calls a frame). The message is
// made only of what the call has: its arguments, which stay on the stack,
// and text in C buffers. Memory running out while it is made is Lua's
// memory error, like any other in a scene function.

// The running scene function's row, found by its body.
const SceneFunction* runningRow(lua_State* L)
{
    lua_Debug call;
    if (!lua_getstack(L, 0, &call) || !lua_getinfo(L, "f", &call))
        return nullptr;
    const lua_CFunction body = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    for (const SceneFunction& row : sceneFunctions())
        if (row.function == body)
            return &row;
    return nullptr;
}

// Records the reason (printf's format and values; numbers as Lua writes
// them, %.14g); false, for the caller to return. The message is built in
// one buffer and becomes one Lua string: refusing stays within a few times
// the price of a call that acts. A reason longer than its buffer is cut.
bool refuse(lua_State* L, const char* format, ...)
{
    const Target* t = target(L);
    if (!t || !t->refusals)
        return false;
    char reason[512];
    va_list values;
    va_start(values, format);
    const int length = std::vsnprintf(reason, sizeof reason, format, values);
    va_end(values);
    if (length < 0)
        return false;
    const SceneFunction* row = runningRow(L);
    luaL_Buffer message;
    luaL_buffinit(L, &message);
    lua_Debug caller; // where the call was made, as luaL_where writes it
    if (lua_getstack(L, 1, &caller) && lua_getinfo(L, "Sl", &caller) && caller.currentline > 0)
    {
        char line[32];
        std::snprintf(line, sizeof line, ":%d: ", caller.currentline);
        luaL_addstring(&message, caller.short_src);
        luaL_addstring(&message, line);
    }
    luaL_addstring(&message, row ? row->name : "?");
    luaL_addstring(&message, ": ");
    luaL_addstring(&message, reason);
    luaL_pushresult(&message);
    t->refusals(L, t->refusalsOwner); // pops the message
    return false;
}

ProgramState* program(lua_State* L)
{
    const Target* t = target(L);
    return t ? t->program : nullptr;
}

// ---- Argument conversion ---------------------------------------------------

// A name as the engine's C string: text, or a number converted in place.
// Anything else fails, and so does text holding a NUL byte: the engine
// would read it cut short, and the shorter name may be another node's.
bool toName(lua_State* L, int index, const char*& out)
{
    std::size_t length = 0;
    out = lua_tolstring(L, index, &length);
    if (!out)
        return refuse(L, "argument %d: name expected, got %s", index, luaL_typename(L, index));
    if (std::strlen(out) != length)
        return refuse(L, "argument %d: name without NUL bytes expected", index);
    return true;
}

// Whether the number has a finite float value: not nan or inf, and not
// beyond the float range, where narrowing would be undefined.
bool hasFloatValue(lua_State* L, int index, lua_Number value)
{
    if (std::fabs(value) <= lua_Number(std::numeric_limits<float>::max()))
        return true;
    return refuse(L, "argument %d: finite number within the float range expected, got %.14g", index,
                  value);
}

// A number as the engine's float. Non-numeric text reads as 0. A value
// without a finite float fails: the engine rejects such values.
bool toFloat(lua_State* L, int index, float& out)
{
    const lua_Number value = lua_tonumberx(L, index, nullptr);
    if (!hasFloatValue(L, index, value))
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
    if (!hasFloatValue(L, index, value))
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

// Whether the name is free for a new node, or the refusal that a node has
// it already.
bool freeName(lua_State* L, const ObjectManager& objects, const char* nodeName)
{
    bool inUse = true;
    quietly([&] { inUse = objects.hasNode(nodeName); });
    return !inUse || refuse(L, "a node named \"%s\" exists already", nodeName);
}

// Whether the scene has the node, or the refusal that it has none.
bool knownNode(lua_State* L, const ObjectManager& objects, const char* nodeName)
{
    bool known = false;
    quietly([&] { known = objects.hasNode(nodeName); });
    return known || refuse(L, "no node named \"%s\"", nodeName);
}

// ---- The shapes of the scene functions -------------------------------------

constexpr int kAnyCount = std::numeric_limits<int>::max();

// Between least and most arguments, or the refusal.
bool argumentCount(lua_State* L, int least, int most)
{
    const int count = lua_gettop(L);
    if (count >= least && count <= most)
        return true;
    return refuse(L, "%s%d argument%s expected, got %d", most == kAnyCount ? "at least " : "",
                  least, least == 1 ? "" : "s", count);
}

// The preamble of every call on one node: between least and most arguments,
// the first the name of a node the scene has (or, for a node still to be
// made, any name). The object manager to act on, or null when the call
// does nothing (wrong arguments, no such node, or no scene).
ObjectManager* nodeCall(lua_State* L, int least, int most, const char*& nodeName,
                        bool mustExist = true)
{
    ObjectManager* objects = sceneOf(L);
    if (!objects || !argumentCount(L, least, most) || !toName(L, 1, nodeName))
        return nullptr;
    return !mustExist || knownNode(L, *objects, nodeName) ? objects : nullptr;
}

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

int setColour(lua_State* L)
{
    return setNodeVector(
        L, [](ObjectManager& objects, const Ogre::String& node, const Ogre::Vector3& v)
        { objects.setColour(node, Ogre::ColourValue(v.x, v.y, v.z)); });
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
// goes.
int reset(lua_State* L)
{
    if (ObjectManager* objects = sceneOf(L))
        quietly([&] { objects->reset(); });
    lua_pushnil(L);
    lua_setglobal(L, "onFrame");
    return 0;
}

// ---- The running program ---------------------------------------------------

// As love.keyboard.isDown: true when any of the named keys is held.
int keyDown(lua_State* L)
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

int frameRate(lua_State* L)
{
    const ProgramState* state = program(L);
    lua_pushnumber(L, state ? state->frameRate() : 0);
    return 1;
}

// As love.mouse.getPosition: window pixels from the top left.
int mouse(lua_State* L)
{
    const ProgramState* state = program(L);
    int x = 0, y = 0;
    if (state)
        state->mouse(x, y);
    lua_pushinteger(L, x);
    lua_pushinteger(L, y);
    return 2;
}

// As love.mouse.isDown: true when any of the buttons (1 left, 2 right, 3
// middle) is held. A number that is no button is false.
int mouseDown(lua_State* L)
{
    const ProgramState* state = program(L);
    bool held = false;
    const int count = lua_gettop(L);
    for (int i = 1; i <= count && state && !held; ++i)
    {
        float button = 0;
        held = toFloat(L, i, button) && button == std::floor(button) && button >= 1 &&
               button <= 3 && state->mouseDown(int(button));
    }
    lua_pushboolean(L, held);
    return 1;
}

int mouseWheel(lua_State* L)
{
    const ProgramState* state = program(L);
    lua_pushnumber(L, state ? state->mouseWheel() : 0);
    return 1;
}

// orbit(false) turns the mouse camera off, orbit(true) on; exactly one
// argument, read as Lua reads a condition.
int orbit(lua_State* L)
{
    ProgramState* state = program(L);
    if (state && argumentCount(L, 1, 1))
        state->setOrbit(lua_toboolean(L, 1) != 0);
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

// The next frame as a PNG file at the path, or the next vellicor-NNNN.png;
// returns the path.
int screenshot(lua_State* L)
{
    ProgramState* state = program(L);
    const char* path = nullptr;
    if (!lua_isnoneornil(L, 1) && !toName(L, 1, path))
        return 0;
    char chosen[4096];
    char reason[512] = "";
    bool taken = false;
    if (path && std::strlen(path) >= sizeof chosen)
        return refuse(L, "a path shorter than %d bytes expected", int(sizeof chosen));
    if (state)
        quietly([&]
                { taken = state->screenshot(path, chosen, sizeof chosen, reason, sizeof reason); });
    if (!taken)
        return refuse(L, "%s", reason[0] ? reason : "no window to take it from");
    lua_pushstring(L, chosen);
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
    {"setMaterial", setMaterial, "ss", 0, LUA_TNIL},         // node, material
    {"setBackground", setBackground, "nnn", 0, LUA_TNIL},    // r, g, b (0-1)
    {"reset", reset, "", 0, LUA_TNIL},                       // the scene as at start, onFrame nil
    {"keyDown", keyDown, "s", 1, LUA_TBOOLEAN},              // key names; whether any is held
    {"frameRate", frameRate, "", 1, LUA_TNUMBER},            // frames per second, last second
    {"mouse", mouse, "", 2, LUA_TNUMBER},                    // x, y in window pixels
    {"mouseDown", mouseDown, "n", 1, LUA_TBOOLEAN},          // buttons; whether any is held
    {"mouseWheel", mouseWheel, "", 1, LUA_TNUMBER},          // notches since the last frame
    {"orbit", orbit, "n", 0, LUA_TNIL},                      // the mouse camera on (true) or off
    {"pick", pick, "nn", 1, LUA_TSTRING},                    // the node under window pixel x, y
    {"screenshot", screenshot, "p", 1, LUA_TSTRING},         // the next frame as a PNG; the path
};
} // namespace

SceneFunctionTable sceneFunctions()
{
    return {kSceneFunctions, sizeof kSceneFunctions / sizeof *kSceneFunctions};
}

void openSceneFunctions(lua_State* L, RefusalSink refusals, void* owner)
{
    closeSceneFunctions(L); // a state made where an old one was finds nothing of it
    targets().push_back({L, nullptr, refusals, owner, nullptr});
    for (const SceneFunction& function : kSceneFunctions)
    {
        lua_pushcfunction(L, function.function); // no upvalue: nothing for Lua to replace
        lua_setglobal(L, function.name);
    }
}

void setSceneTarget(lua_State* L, ObjectManager* objects)
{
    for (Target& t : targets())
        if (t.state == L)
            t.objects = objects;
}

void closeSceneFunctions(lua_State* L)
{
    std::vector<Target>& all = targets();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it->state == L)
        {
            all.erase(it);
            return;
        }
}

void setSceneProgram(lua_State* L, ProgramState* program)
{
    for (Target& t : targets())
        if (t.state == L)
            t.program = program;
}
