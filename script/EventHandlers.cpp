#include "EventHandlers.h"

#include "ErrorRecord.h"
#include "ScriptOutput.h"

#include <lua.hpp>

namespace
{
// By SketchEvent::Kind.
const char* const kEventHandlers[] = {
    "onKeyPressed", "onKeyReleased", "onMousePressed", "onMouseReleased", "onWheel",
};
static_assert(sizeof(kEventHandlers) / sizeof(kEventHandlers[0]) == SketchEvent::kKinds,
              "a handler for each kind of event");

// The event's arguments, as keyDown, mouseDown and mouseWheel name them.
int pushArguments(lua_State* L, const SketchEvent& event)
{
    switch (event.kind)
    {
    case SketchEvent::KeyPressed:
    case SketchEvent::KeyReleased:
        lua_pushstring(L, event.key);
        return 1;
    case SketchEvent::MousePressed:
    case SketchEvent::MouseReleased:
        lua_pushinteger(L, event.button);
        lua_pushinteger(L, event.x);
        lua_pushinteger(L, event.y);
        return 3;
    default:
        lua_pushnumber(L, event.notches);
        return 1;
    }
}
} // namespace

const char* handlerName(SketchEvent::Kind kind)
{
    return kind < SketchEvent::kKinds ? kEventHandlers[kind] : kEventHandlers[SketchEvent::Wheel];
}

void clearHandlers(lua_State* L)
{
    for (const char* name : kEventHandlers)
    {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
}

// As the per-frame hook (ScriptManager.cpp) is called: the message handler
// at index 2, the handler's own call protected by it.
int callHandler(lua_State* L)
{
    const SketchEvent& event = *static_cast<const SketchEvent*>(lua_touserdata(L, 1));
    const char* name = handlerName(event.kind);
    lua_pushcfunction(L, withTraceback); // index 2
    lua_getglobal(L, name);
    if (lua_type(L, -1) != LUA_TFUNCTION)
        return 0; // no handler, or a value that is not one: ignored
    return hookEnded(L, name, name, lua_pcall(L, pushArguments(L, event), 0, 2));
}

int hookEnded(lua_State* L, const char* global, const char* context, int status)
{
    if (status != LUA_OK)
    {
        // A finalizer of garbage that earlier lines left may raise during
        // any allocation: its error, not the hook's, which stays.
        if (status != LUA_ERRGCMM)
        {
            lua_pushnil(L);
            lua_setglobal(L, global); // a broken hook stops instead of failing every time
        }
        if (status == LUA_ERRMEM)
            lua_gc(L, LUA_GCCOLLECT, 0); // as after a line: give the buffers back
        tellFailed(L, context, lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr);
        recordError(L, context);
    }
    // The hook has run, and the rest is the frame's own: a stop that ended
    // it must not end this too, or the answer would be lost.
    lua_sethook(L, nullptr, 0, 0);
    lua_pushboolean(L, 1);
    return 1;
}
