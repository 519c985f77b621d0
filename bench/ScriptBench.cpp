#include "BenchSupport.h"
#include "Benchmarks.h"
#include "Summary.h"

#include "script/ScriptManager.h"

#include <lua.hpp>

namespace
{
struct Chunk
{
    const char* label;
    const char* text;
    int loadStatus; // what luaL_loadstring must return for this to be the case it claims
    int callStatus; // what lua_pcall must return after a successful load
    bool setsX;     // whether running it leaves the global x at 1
};

const Chunk kChunks[] = {
    {"assignment", "x = 1", LUA_OK, LUA_OK, true},
    {"call", "tostring(42)", LUA_OK, LUA_OK, false},
    {"syntax error", "x = = 1", LUA_ERRSYNTAX, LUA_OK, false},
    {"run-time error", "undefinedFunction()", LUA_OK, LUA_ERRRUN, false},
    // Lines that run long: the stop guard's count hook runs, and past 0.1 s
    // it asks the window system about Escape and close requests.
    {"loop", "for i = 1, 1e6 do x = 1 end", LUA_OK, LUA_OK, true},
    {"long loop", "for i = 1, 2e7 do x = 1 end", LUA_OK, LUA_OK, true},
};

const Metric kPerOp{};

std::string chunkName(const char* path, const Chunk& chunk)
{
    return std::string("execute/") + path + "/" + chunk.label;
}

void viaScriptManager(benchmark::State& state, const Chunk& chunk)
{
    ScriptManager* scripts = ScriptManager::instance();
    lua_State* L = scripts->state();
    const std::string text = chunk.text; // the console hands execute its line as a string
    runSetupLua("x = 0 collectgarbage('collect')"); // each run starts from a settled heap
    const int top = lua_gettop(L);
    for (auto _ : state)
        scripts->execute(text);
    if (lua_gettop(L) != top)
        state.SkipWithError("execute left values on the stack");
    if (luaGlobalIs("x", 1) != chunk.setsX)
        state.SkipWithError("the chunk did not run as it claims");
    state.counters[counter::kOps] = 1;
}

void viaLuaApi(benchmark::State& state, const Chunk& chunk)
{
    lua_State* L = ScriptManager::instance()->state();
    runSetupLua("collectgarbage('collect')");
    const RawStatus status = runRaw(L, chunk.text);
    if (status.load != chunk.loadStatus || status.call != chunk.callStatus)
    {
        state.SkipWithError("the chunk is not the case it claims to be");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(runRaw(L, chunk.text));
    state.counters[counter::kOps] = 1;
}
} // namespace

void registerScriptBenchmarks(Summary& summary)
{
    for (const Chunk& chunk : kChunks)
    {
        addBenchmark(chunkName("program", chunk),
                     [&chunk](benchmark::State& s) { viaScriptManager(s, chunk); })
            ->Unit(benchmark::kMicrosecond);
        addBenchmark(chunkName("lua-api", chunk),
                     [&chunk](benchmark::State& s) { viaLuaApi(s, chunk); })
            ->Unit(benchmark::kMicrosecond);
        summary.addPair(std::string("execute, ") + chunk.label + ": `" + chunk.text + "`",
                        chunkName("program", chunk), chunkName("lua-api", chunk), kPerOp);
    }
    summary.addGoal("ScriptManager::execute / raw load + pcall <= 1.05 for every chunk",
                    [](const Summary& s) -> std::optional<Judgement>
                    {
                        std::vector<std::pair<std::string, Judgement>> parts;
                        for (const Chunk& chunk : kChunks)
                        {
                            const auto r = s.ratios(chunkName("program", chunk),
                                                    chunkName("lua-api", chunk), kPerOp);
                            if (!r)
                                return std::nullopt;
                            parts.emplace_back(chunk.label, atMost(*r, 1.05, formatRatio));
                        }
                        return allOf(parts);
                    });
}
