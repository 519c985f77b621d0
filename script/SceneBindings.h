#pragma once

struct lua_State;

// The Lua scene functions. None raises a Lua error and every failure is
// silent: a call with the wrong arguments, an unknown mesh or node, or a
// name in use does nothing and returns no values.
int luaCreateObject(lua_State* L);   // createObject(mesh, node)
int luaDestroyObject(lua_State* L);  // destroyObject(node)
int luaSetPosition(lua_State* L);    // setPosition(node, x, y, z)
int luaSetOrientation(lua_State* L); // setOrientation(node, yaw, pitch, roll), degrees
int luaSetScale(lua_State* L);       // setScale(node, x, y, z)
int luaGetPosition(lua_State* L);    // getPosition(node) returns x, y, z
