#include "ScriptManager.h"

#include "SceneBindings.h"

#include <lua.hpp>

#include <cstdio>

namespace
{
ScriptManager* sInstance = nullptr;
}

ScriptManager* ScriptManager::instance()
{
    if (!sInstance) sInstance = new ScriptManager();
    return sInstance;
}

ScriptManager* ScriptManager::existing()
{
    return sInstance;
}

void ScriptManager::release()
{
    delete sInstance;
    sInstance = nullptr;
}

ScriptManager::ScriptManager() : mState(luaL_newstate())
{
    if (!mState) return; // out of memory: lines are then ignored
    luaL_openlibs(mState);
    registerBindings();
}

ScriptManager::~ScriptManager()
{
    if (mState) lua_close(mState);
}

void ScriptManager::registerBindings()
{
    lua_pushcclosure(mState, luaCreateObject, 0);
    lua_setglobal(mState, "createObject");
    lua_pushcclosure(mState, luaSetPosition, 0);
    lua_setglobal(mState, "setPosition");
}

void ScriptManager::execute(const std::string& text)
{
    if (!mState) return;
    const int top = lua_gettop(mState);
    if (luaL_loadstring(mState, text.c_str()) == LUA_OK) lua_pcall(mState, 0, LUA_MULTRET, 0);
    lua_settop(mState, top); // results and error messages would pile up otherwise
    std::fflush(stdout);     // print shows up now, not when the buffer fills
}
