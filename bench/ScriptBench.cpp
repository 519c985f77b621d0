#include "BenchSupport.h"
#include "Benchmarks.h"
#include "Summary.h"
#include "support/TestEngine.h"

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
    ScriptManager* scripts = Engine::scripts();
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

using RawRun = RawStatus (*)(lua_State*, const char*);

void viaLuaApi(benchmark::State& state, const Chunk& chunk, RawRun run)
{
    lua_State* L = Engine::scripts()->state();
    runSetupLua("collectgarbage('collect')");
    const RawStatus status = run(L, chunk.text);
    if (status.load != chunk.loadStatus || status.call != chunk.callStatus)
    {
        state.SkipWithError("the chunk is not the case it claims to be");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(run(L, chunk.text));
    state.counters[counter::kOps] = 1;
}

// A chunk that fails costs the program its message handler's traceback and
// the record lastError() reads. Its fair baseline is a host that runs its
// chunks as Lua's own interpreter does, with the same traceback; chunks
// that succeed never call a handler, and their baseline is the bare API.
bool fails(const Chunk& chunk)
{
    return chunk.loadStatus != LUA_OK || chunk.callStatus != LUA_OK;
}

// For comparison only (the goal is judged against the handler alone): the
// message kept, as a host that offers lastError() must.
const char kKeptError = 0;
RawStatus runRawKeepingItsError(lua_State* L, const char* text)
{
    return runRawKeepingError(L, text, &kKeptError);
}

std::string baselineFor(const Chunk& chunk)
{
    return chunkName(fails(chunk) ? "lua-api-traceback" : "lua-api", chunk);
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
                     [&chunk](benchmark::State& s) { viaLuaApi(s, chunk, runRaw); })
            ->Unit(benchmark::kMicrosecond);
        summary.addPair(std::string("execute, ") + chunk.label + ": `" + chunk.text + "`",
                        chunkName("program", chunk), chunkName("lua-api", chunk), kPerOp);
        if (!fails(chunk))
            continue;
        addBenchmark(chunkName("lua-api-traceback", chunk),
                     [&chunk](benchmark::State& s) { viaLuaApi(s, chunk, runRawWithTraceback); })
            ->Unit(benchmark::kMicrosecond);
        summary.addPair("  against the raw API with a traceback handler",
                        chunkName("program", chunk), chunkName("lua-api-traceback", chunk), kPerOp);
        addBenchmark(chunkName("lua-api-kept", chunk),
                     [&chunk](benchmark::State& s) { viaLuaApi(s, chunk, runRawKeepingItsError); })
            ->Unit(benchmark::kMicrosecond);
        summary.addPair("  against the raw API with a traceback handler, the message kept",
                        chunkName("program", chunk), chunkName("lua-api-kept", chunk), kPerOp);
        summary.addPair("  the raw API: with a traceback handler / without",
                        chunkName("lua-api-traceback", chunk), chunkName("lua-api", chunk), kPerOp);
    }
    summary.addGoal("ScriptManager::execute / raw load + pcall <= 1.05 for every chunk (for"
                    " the failing ones, the raw API with a traceback handler)",
                    [](const Summary& s) -> std::optional<Judgement>
                    {
                        std::vector<std::pair<std::string, Judgement>> parts;
                        for (const Chunk& chunk : kChunks)
                        {
                            const auto r =
                                s.ratios(chunkName("program", chunk), baselineFor(chunk), kPerOp);
                            if (!r)
                                return std::nullopt;
                            parts.emplace_back(chunk.label, atMost(*r, 1.05, formatRatio));
                        }
                        return allOf(parts);
                    });
}
