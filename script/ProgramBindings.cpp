#include "ProgramBindings.h"

#include "BindingSupport.h"
#include "ProgramState.h"
#include "ScriptOutput.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace sceneBindings;

namespace programBindings
{
namespace
{
// Two whole numbers as the results: a point, or a size.
int pushPair(lua_State* L, int first, int second)
{
    lua_pushinteger(L, first); // pushing numbers never raises
    lua_pushinteger(L, second);
    return 2;
}

constexpr const char* kButtons = "buttons are 1 (left), 2 (right), 3 (middle)";

// The refusal of a name keyDown does not know, with the known names nearest
// it. The names are the program's, which outlive the call.
bool refuseKey(lua_State* L, const ProgramState& state, const char* keyName)
{
    constexpr std::size_t kMost = 3;
    const char* nearest[kMost] = {};
    const std::size_t found = state.nearestKeyNames(keyName, nearest, kMost);
    char offer[96] = "";
    std::size_t used = 0;
    for (std::size_t i = 0; i < found; ++i)
    {
        const char* before = i == 0 ? "; did you mean " : i + 1 == found ? " or " : ", ";
        used += std::size_t(
            std::snprintf(offer + used, sizeof offer - used, "%s\"%s\"", before, nearest[i]));
        if (used >= sizeof offer)
            return refuse(L, "no key \"%s\"", keyName); // the table's names are short: never
    }
    return refuse(L, "no key \"%s\"%s%s", keyName, offer, found ? "?" : "");
}
} // namespace

// As love.keyboard.isDown: true when any of the named keys is held. Every
// name is checked, held key or not, so that a slip shows at once.
int keyDown(lua_State* L)
{
    const ProgramState* state = program(L);
    bool held = false;
    const int count = lua_gettop(L);
    for (int i = 1; i <= count && state; ++i)
    {
        const char* keyName = nullptr;
        if (!toName(L, i, keyName))
            continue;
        if (!state->keyKnown(keyName))
            refuseKey(L, *state, keyName);
        else
            held = state->keyDown(keyName) || held;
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

// ---- The sketch's clock and size ---------------------------------------------
// Each asks the running program; with none (no window: before the program
// starts, after it ends) the call is refused and returns nothing.

int windowSize(lua_State* L)
{
    const ProgramState* state = program(L);
    if (!state)
        return refuse(L, "no window");
    int width = 0, height = 0;
    state->windowSize(width, height);
    return pushPair(L, width, height);
}

// Frames drawn before the one being made: 0 during the first onFrame.
int frameCount(lua_State* L)
{
    const ProgramState* state = program(L);
    if (!state)
        return refuse(L, "no window");
    lua_pushnumber(L, lua_Number(state->frameCount())); // exact far past any run's frames
    return 1;
}

// Seconds since the program started, read at the call: real time, which
// moves within a line too, not the processor's.
int sinceStart(lua_State* L)
{
    const ProgramState* state = program(L);
    if (!state)
        return refuse(L, "no window");
    lua_pushnumber(L, state->secondsSinceStart());
    return 1;
}

// As love.mouse.getPosition: window pixels from the top left.
int mouse(lua_State* L)
{
    const ProgramState* state = program(L);
    int x = 0, y = 0;
    if (state)
        state->mouse(x, y);
    return pushPair(L, x, y);
}

// As love.mouse.isDown: true when any of the buttons (1 left, 2 right, 3
// middle) is held. Anything that is no button is refused, held button or
// not; the buttons need no program to be known.
int mouseDown(lua_State* L)
{
    const ProgramState* state = program(L);
    bool held = false;
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i)
    {
        int isNumber = 0;
        const lua_Number button = lua_tonumberx(L, i, &isNumber); // "2" is 2, as everywhere
        if (!isNumber && lua_type(L, i) == LUA_TSTRING)
            refuse(L, "no button \"%s\"; %s", lua_tostring(L, i), kButtons);
        else if (!isNumber)
            refuse(L, "argument %d: button expected, got %s; %s", i, luaL_typename(L, i), kButtons);
        else if (button != std::floor(button) || button < 1 || button > 3)
            refuse(L, "no button %.14g; %s", button, kButtons);
        else
            held = (state && state->mouseDown(int(button))) || held;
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
