#pragma once

struct lua_State;

// The Lua globals createObject(mesh, node) and setPosition(node, x, y, z).
// Neither raises a Lua error nor returns a value: every failure is silent.
int luaCreateObject(lua_State* L);
int luaSetPosition(lua_State* L);
