#include "ProgramBindings.h"

#include "BindingSupport.h"
#include "ProgramState.h"
#include "ScriptOutput.h"

#include <cmath>
#include <cstring>

using namespace sceneBindings;

namespace programBindings
{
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

// showOutput(shown): the output panel shown or hidden, as F2 does.
int showOutput(lua_State* L)
{
    if (!argumentCount(L, 1, 1))
        return 0;
    if (lua_type(L, 1) != LUA_TBOOLEAN)
        refuse(L, "argument 1: boolean expected, got %s", luaL_typename(L, 1));
    else
        tellShowRequested(L, lua_toboolean(L, 1) != 0);
    return 0;
}

// clearOutput(): the output panel empty, its view at the newest again.
int clearOutput(lua_State* L)
{
    if (argumentCount(L, 0, 0))
        tellClearRequested(L);
    return 0;
}
} // namespace programBindings
