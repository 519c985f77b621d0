#pragma once

#include "SketchEvent.h"

struct lua_State;

// The globals a sketch defines to hear events, as it defines onFrame:
// onKeyPressed(key), onKeyReleased(key), onMousePressed(button, x, y),
// onMouseReleased(button, x, y) and onWheel(notches).

// The global that hears events of that kind; also what lastError() names
// for its errors. A string literal.
const char* handlerName(SketchEvent::Kind kind);

// Sets every handler global to nil, as reset() does. Inside a Lua call, or
// in protected mode: it may raise.
void clearHandlers(lua_State* L);

// A lua_CFunction for protected mode: calls the handler of the event (a
// light userdata of a SketchEvent, at index 1), if its global is a
// function; any other value is ignored. A handler that raises is removed
// (its global set to nil) and its error recorded under its name, as
// onFrame's is; an error of a finalizer leaves it in place. Returns true
// once it has called a handler. Nothing is allocated before the handler's
// own protected call but its arguments, inside this one.
int callHandler(lua_State* L);

// What onFrame and every handler do once their global was called with the
// given status: an error removes the global (not a finalizer's error) and
// is told and recorded as the context's; then the stop hook is cleared and
// true pushed. Returns 1, for the lua_CFunction that called the hook.
int hookEnded(lua_State* L, const char* global, const char* context, int status);
