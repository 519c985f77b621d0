// The scene functions called with argument lists of every Lua type, and of
// the kinds each one takes; between calls, garbage whose finalizers call
// the scene functions, and debug-library calls on the functions themselves.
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
        lua_pushcfunction(L, sceneFunctions().first->function);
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

// A value of the kind the function takes at that place: a known name, a
// number, or nil for a parent; or, one time in four, anything at all.
void pushArgument(lua_State* L, Reader& in, char kind)
{
    const uint8_t choice = in.byte();
    if (kind == 0 || choice % 4 == 0)
        return pushValue(L, in);
    if (kind == 'n')
        return lua_pushnumber(L, choice % 3 ? double(int8_t(in.byte())) : in.number());
    if (kind == 'p' && choice % 3 == 0)
        return lua_pushnil(L);
    if (kind == 'b')
        return lua_pushboolean(L, choice & 1);
    lua_pushstring(L, kNames[in.byte() % (sizeof kNames / sizeof *kNames)]);
}

// Lua run between calls, given one name from the list and one scene
// function: it
// leaves garbage whose finalizers call the scene functions (they run at the
// next allocation that steps the collector, in the middle of a binding's
// pushes), and it turns the debug library on the functions. Each undoes what
// would stop later calls from reaching the scene.
const char* const kMischief[] = {
    // finalizers that destroy, create, list, read, rehang, hide and show nodes
    "local n = ... for i = 1, 40 do setmetatable({}, {__gc = function()"
    " destroyObject(n) end}) end",
    "local n = ... for i = 1, 40 do setmetatable({}, {__gc = function()"
    " createObject('cube.mesh', n .. i) end}) end",
    "local n = ... for i = 1, 40 do setmetatable({}, {__gc = function() local t = objects()"
    " getParent(n) end}) end",
    "local n = ... for i = 1, 40 do setmetatable({}, {__gc = function()"
    " setParent(n, 'n') setParent('n', nil) end}) end",
    "local n = ... for i = 1, 40 do setmetatable({}, {__gc = function()"
    " setVisible(n, i % 2 == 0) setVisible('n', isVisible(n) == false) end}) end",
    "collectgarbage('step', 4)",
    // the debug library on the functions
    "local n, f = ... debug.setupvalue(f, 1, io.stdout) pcall(debug.upvaluejoin, f, 1, print, 1)"
    " pcall(f, n, 1, 2, 3)",
    "local n = ... local old = debug.getmetatable(setPosition)"
    " debug.setmetatable(setPosition, {__index = function() destroyObject(n) end,"
    " __call = function() return objects() end}) setPosition(n, 1, 2, 3) getParent(n)"
    " debug.setmetatable(setPosition, old)",
    // every registry slot forged for one call, then put back
    "local n = ... local r, saved = debug.getregistry(), {} for k, v in pairs(r) do"
    " saved[k] = v r[k] = io.stdout end setPosition(n, 1, 2, 3) local t = objects()"
    " getParent(n) for k, v in pairs(saved) do r[k] = v end",
};

void makeMischief(lua_State* L, Reader& in)
{
    const char* chunk = kMischief[in.byte() % (sizeof kMischief / sizeof *kMischief)];
    const int top = lua_gettop(L);
    if (luaL_loadstring(L, chunk) != LUA_OK)
        std::abort(); // a broken chunk above
    lua_pushstring(L, kNames[in.byte() % (sizeof kNames / sizeof *kNames)]);
    const SceneFunctionTable table = sceneFunctions();
    lua_pushcfunction(L, table.first[in.byte() % table.size].function);
    lua_pcall(L, 2, 0, 0); // the scene functions never raise; pcall and co. may
    lua_settop(L, top);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    sandbox::quietStandardStreams();
    Engine::start(VELLICOR_BIN_DIR, 160, 120, "fuzz-bindings.log");
    static ObjectManager objects(Engine::scene);
    Engine::scripts()->setObjectManager(&objects);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lua_State* L = Engine::scripts()->state();
    Reader in(data, size);
    while (!in.empty())
    {
        const int top = lua_gettop(L);
        const uint8_t pick = in.byte();
        if (pick >= 0xf0)
        {
            makeMischief(L, in);
            continue;
        }
        const SceneFunctionTable table = sceneFunctions();
        const SceneFunction& binding = table.first[pick % table.size];
        lua_pushcfunction(L, binding.function);
        const int count = in.byte() % 8;
        const std::size_t kinds = std::strlen(binding.arguments);
        for (int i = 0; i < count; ++i)
            pushArgument(L, in, std::size_t(i) < kinds ? binding.arguments[i] : 0);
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
