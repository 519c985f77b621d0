// The scene functions called with argument lists of every Lua type.
#include "Sandbox.h"
#include "scene/ObjectManager.h"
#include "script/SceneBindings.h"
#include "script/ScriptManager.h"
#include "support/TestEngine.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
int sRuns = 0;

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool empty() const { return mPos >= mSize; }
    uint8_t byte() { return empty() ? 0 : mData[mPos++]; }
    std::string text()
    {
        const size_t n = std::min<size_t>(byte(), mSize - std::min(mPos, mSize));
        std::string s(reinterpret_cast<const char*>(mData + mPos), n);
        mPos += n;
        return s;
    }
    double number()
    {
        double d = 0;
        unsigned char bytes[sizeof d] = {};
        for (unsigned char& b : bytes)
            b = byte();
        std::memcpy(&d, bytes, sizeof d);
        return d;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

const char* const kNames[] = {"cube.mesh",
                              "sphere.mesh",
                              "torus.mesh",
                              "cone.mesh",
                              "Prefab_Cube",
                              "n",
                              "7",
                              "",
                              "nosuch.mesh",
                              "1e3",
                              "0x10",
                              " 5 ",
                              "PlayerCamNode",
                              "Vellicor/Cube",
                              "Ogre/SceneRoot",
                              "BlueSemiTran"};

// Every scene function, as the program registers it, and how many values it
// may return: none, or exactly this many (numbers, a name, a table).
struct Binding
{
    const char* name;
    int results;
    int resultType;
};

const Binding kBindings[] = {
    {"createObject", 0, LUA_TNIL},   {"createGroup", 0, LUA_TNIL},
    {"destroyObject", 0, LUA_TNIL},  {"setPosition", 0, LUA_TNIL},
    {"setOrientation", 0, LUA_TNIL}, {"setScale", 0, LUA_TNIL},
    {"getPosition", 3, LUA_TNUMBER}, {"getOrientation", 3, LUA_TNUMBER},
    {"getScale", 3, LUA_TNUMBER},    {"lookAt", 0, LUA_TNIL},
    {"setParent", 0, LUA_TNIL},      {"getParent", 1, LUA_TSTRING},
    {"objects", 1, LUA_TTABLE},      {"setColour", 0, LUA_TNIL},
    {"setMaterial", 0, LUA_TNIL},    {"setBackground", 0, LUA_TNIL},
    {"keyDown", 1, LUA_TBOOLEAN},    {"frameRate", 1, LUA_TNUMBER},
};

void pushValue(lua_State* L, Reader& in)
{
    switch (in.byte() % 12)
    {
    case 0:
        lua_pushnil(L);
        break;
    case 1:
        lua_pushboolean(L, in.byte() & 1);
        break;
    case 2:
        lua_pushnumber(L, in.number());
        break; // nan, inf, huge, tiny
    case 3:
        lua_pushinteger(L, static_cast<int8_t>(in.byte()));
        break;
    case 4:
        lua_pushstring(L, kNames[in.byte() % (sizeof kNames / sizeof *kNames)]);
        break;
    case 5:
    {
        const std::string s = in.text();
        lua_pushlstring(L, s.data(), s.size());
    }
    break;
    case 6:
        lua_newtable(L);
        break;
    case 7:
        lua_pushcfunction(L, luaCreateObject);
        break;
    case 8:
        lua_newuserdata(L, 16);
        break;
    case 9:
        lua_newthread(L);
        break;
    case 10:
        lua_pushlightuserdata(L, &sRuns);
        break;
    default:
        lua_getglobal(L, "io");
        lua_getfield(L, -1, "stdout");
        lua_remove(L, -2);
        break;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    sandbox::quietStandardStreams();
    Engine::start(VELLICOR_BIN_DIR, 160, 120, "fuzz-bindings.log");
    static ObjectManager objects(Engine::scene);
    ScriptManager::instance()->setObjectManager(&objects);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lua_State* L = ScriptManager::instance()->state();
    Reader in(data, size);
    while (!in.empty())
    {
        const int top = lua_gettop(L);
        const Binding& binding = kBindings[in.byte() % (sizeof kBindings / sizeof *kBindings)];
        lua_getglobal(L, binding.name);
        const int count = in.byte() % 8;
        for (int i = 0; i < count; ++i)
            pushValue(L, in);
        if (lua_pcall(L, count, LUA_MULTRET, 0) != LUA_OK)
            std::abort(); // the bindings never raise a Lua error
        const int results = lua_gettop(L) - top;
        if (results != 0 && results != binding.results)
            std::abort(); // no values, or all of them
        for (int i = 1; i <= results; ++i)
            if (lua_type(L, top + i) != binding.resultType)
                std::abort();
        lua_settop(L, top);
    }
    if (++sRuns % 1024 == 0)
        Engine::clearObjects();
    return 0;
}
