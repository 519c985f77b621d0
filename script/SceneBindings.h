#pragma once

struct lua_State;

// The Lua scene functions. Each is registered as a closure whose one upvalue
// is its ScriptManager (a light userdata): it acts on that interpreter's own
// object manager, and does nothing while there is none. A failure is silent:
// a call with the wrong arguments, an unknown mesh, node or material, or a
// name in use does nothing and returns no values. The only Lua errors that
// leave them are Lua's own: memory running out, and a stop (Ctrl-C, Escape
// held, a close request) that lands while one runs.
int luaCreateObject(lua_State* L);   // createObject(mesh, node)
int luaCreateGroup(lua_State* L);    // createGroup(node): a node with nothing attached
int luaDestroyObject(lua_State* L);  // destroyObject(node)
int luaSetPosition(lua_State* L);    // setPosition(node, x, y, z)
int luaSetOrientation(lua_State* L); // setOrientation(node, yaw, pitch, roll), degrees
int luaSetScale(lua_State* L);       // setScale(node, x, y, z)
int luaGetPosition(lua_State* L);    // getPosition(node) returns x, y, z
int luaGetOrientation(lua_State* L); // getOrientation(node) returns yaw, pitch, roll
int luaGetScale(lua_State* L);       // getScale(node) returns x, y, z
int luaLookAt(lua_State* L);         // lookAt(node, x, y, z)
int luaSetParent(lua_State* L);      // setParent(node, parent or nil)
int luaGetParent(lua_State* L);      // getParent(node) returns the parent's name
int luaObjects(lua_State* L);        // objects() returns a sorted table of node names
int luaSetColour(lua_State* L);      // setColour(node, r, g, b), components 0-1
int luaSetMaterial(lua_State* L);    // setMaterial(node, material)
int luaSetBackground(lua_State* L);  // setBackground(r, g, b)
int luaKeyDown(lua_State* L);        // keyDown(key, ...) returns whether any is held
int luaFrameRate(lua_State* L);      // frameRate() returns frames per second
