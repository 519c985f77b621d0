#pragma once

struct lua_State;

// The scene functions that ask or steer the running program rather than the
// scene: the keys and the mouse, the frame rate, the window's size, the
// frames and the time since start, the mouse camera, the screenshot and the
// output panel. Their rows are in the table of
// SceneBindings.cpp with the others.
namespace programBindings
{
int keyDown(lua_State* L);
int frameRate(lua_State* L);
int windowSize(lua_State* L);
int frameCount(lua_State* L);
int sinceStart(lua_State* L); // time()
int mouse(lua_State* L);
int mouseDown(lua_State* L);
int mouseWheel(lua_State* L);
int orbit(lua_State* L);
int screenshot(lua_State* L);
int showOutput(lua_State* L);
int clearOutput(lua_State* L);
} // namespace programBindings
