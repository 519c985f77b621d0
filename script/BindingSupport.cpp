#include "BindingSupport.h"

#include "ErrorRecord.h"
#include "ScriptContext.h"
#include "ScriptOutput.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace sceneBindings
{
namespace
{
// The scene target of the state the call came from, or null (a state that
// closes has none).
const SceneTarget* target(lua_State* L)
{
    const ScriptContext* context = contextOfCall(L);
    return context && !context->closing ? &context->scene : nullptr;
}
} // namespace

ObjectManager* sceneOf(lua_State* L)
{
    const SceneTarget* t = target(L);
    return t ? t->objects : nullptr;
}

// The running scene function's row, found by its body. A body with two
// names (setColour and setColor) goes by the one it was called by, when
// that is one of them; through any other name, by its first.
namespace
{
const SceneFunction* runningRow(lua_State* L)
{
    lua_Debug call;
    if (!lua_getstack(L, 0, &call) || !lua_getinfo(L, "f", &call))
        return nullptr;
    const lua_CFunction body = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    const SceneFunction* first = nullptr;
    for (const SceneFunction& row : sceneFunctions())
    {
        if (row.function != body)
            continue;
        if (!first)
        {
            first = &row;
            continue;
        }
        if (!lua_getinfo(L, "n", &call) || !call.name) // only for a body with two names
            return first;
        if (std::strcmp(call.name, first->name) != 0 && std::strcmp(call.name, row.name) == 0)
            return &row;
    }
    return first;
}
} // namespace

bool refuse(lua_State* L, const char* format, ...)
{
    const ScriptContext* context = contextOfCall(L);
    if (!context || context->closing)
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
    const std::size_t reasonAt = message.n; // the bytes added so far
    luaL_addstring(&message, reason);
    luaL_pushresult(&message);
    // A scene call that does nothing is recorded as an error of what runs.
    const char* runningAs = context->runningAs;
    tellRefused(L, runningAs, lua_tostring(L, -1), reasonAt);
    recordError(L, runningAs); // pops the message
    return false;
}

ProgramState* program(lua_State* L)
{
    const SceneTarget* t = target(L);
    return t ? t->program : nullptr;
}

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

namespace
{
// Whether the number has a finite float value: not nan or inf, and not
// beyond the float range, where narrowing would be undefined.
bool hasFloatValue(lua_State* L, int index, lua_Number value)
{
    if (std::fabs(value) <= lua_Number(std::numeric_limits<float>::max()))
        return true;
    return refuse(L, "argument %d: finite number within the float range expected, got %.14g", index,
                  value);
}
} // namespace

bool toFloat(lua_State* L, int index, float& out)
{
    const lua_Number value = lua_tonumberx(L, index, nullptr);
    if (!hasFloatValue(L, index, value))
        return false;
    out = float(value);
    return true;
}

bool toVector(lua_State* L, int index, Ogre::Vector3& out)
{
    return toFloat(L, index, out.x) && toFloat(L, index + 1, out.y) && toFloat(L, index + 2, out.z);
}

bool toAngle(lua_State* L, int index, float& out)
{
    const lua_Number value = lua_tonumberx(L, index, nullptr);
    if (!hasFloatValue(L, index, value))
        return false;
    out = float(std::fmod(value, lua_Number(360))); // fmod is exact
    return true;
}

bool toAngles(lua_State* L, int index, Ogre::Vector3& out)
{
    return toAngle(L, index, out.x) && toAngle(L, index + 1, out.y) && toAngle(L, index + 2, out.z);
}

bool freeName(lua_State* L, const ObjectManager& objects, const char* nodeName)
{
    if (!*nodeName) // no node has that name, nor may have
        return refuse(L, "a node's name cannot be empty");
    bool inUse = true;
    quietly([&] { inUse = objects.hasNode(nodeName); });
    return !inUse || refuse(L, "a node named \"%s\" exists already", nodeName);
}

bool knownNode(lua_State* L, const ObjectManager& objects, const char* nodeName)
{
    bool known = false;
    quietly([&] { known = objects.hasNode(nodeName); });
    return known || refuse(L, "no node named \"%s\"", nodeName);
}

bool argumentCount(lua_State* L, int least, int most)
{
    const int count = lua_gettop(L);
    if (count >= least && count <= most)
        return true;
    return refuse(L, "%s%d argument%s expected, got %d", most == kAnyCount ? "at least " : "",
                  least, least == 1 ? "" : "s", count);
}

ObjectManager* nodeCall(lua_State* L, int least, int most, const char*& nodeName, bool mustExist)
{
    ObjectManager* objects = sceneOf(L);
    if (!objects || !argumentCount(L, least, most) || !toName(L, 1, nodeName))
        return nullptr;
    return !mustExist || knownNode(L, *objects, nodeName) ? objects : nullptr;
}

} // namespace sceneBindings
