#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

class DebugConsole;
class ObjectManager;
struct lua_State;

// What one run measures: the full set, or the quick pass CI makes so that
// the benchmarks keep building and running.
struct BenchOptions
{
    bool quick = false;
    std::vector<int> objectCounts;      // scene sizes for createObject and setPosition
    int memoryLines = 0;                // console lines run for the resident-size check
    int startupRuns = 0;                // process starts per start-up variant
    int memoryRuns = 0;                 // child processes per memory measurement (seconds each)
    std::filesystem::path outputFolder; // where logs and pictures go: where the run began
};

BenchOptions& benchOptions();

// A working folder like the program's own, for whole-program runs in child
// processes: its three files copied, its media linked, so that their logs
// stay out of the build's folder. Made at first use, removed at release.
const std::filesystem::path& programWorkingFolder();

// The program's parts, one of each for the whole process: the console's
// overlay elements have fixed names, and the script manager is a singleton.
DebugConsole& sharedConsole();
ObjectManager& sharedObjects(); // also the script manager's target
void releaseSharedParts();      // before the engine stops

// A Lua global that takes any arguments and does nothing: a loop calling
// it costs what Lua itself costs, with no binding work.
inline const char* const kEmptyBinding = "benchDoNothing";

// What the raw API's load and protected call returned; call is LUA_OK when
// the chunk did not load.
struct RawStatus
{
    int load, call;
};
// A line run by the raw API alone, as a host without the program would run
// it: load, protected call, and the stack left as it was found.
RawStatus runRaw(lua_State* L, const char* text);
// The same with the program's message handler: the error's message and a
// traceback, as Lua's own interpreter runs its chunks.
RawStatus runRawWithTraceback(lua_State* L, const char* text);
// The same, keeping a failure's message in the registry under keptAt, as a
// host that offers lastError() must keep it (the first failure makes the
// slot; later ones only store into it).
RawStatus runRawKeepingError(lua_State* L, const char* text, const void* keptAt);

// Runs set-up Lua through the raw API and throws with Lua's message on
// failure: a broken set-up must not pass for a fast measurement.
void runSetupLua(const std::string& chunk);

// Types the text into the console key by key, as a keyboard would.
void typeInto(DebugConsole& console, const std::string& text);

// Whether the Lua global holds this number: what a chunk must have done.
bool luaGlobalIs(const char* name, double value);

// Node names the program and the baselines share, so both do equal work.
std::string objectName(int index);

// The baseline's way to make objects o1 .. oN: the engine's own calls for a
// cube under a new child of the root node.
void createEngineObjects(int count);
// The scene holds exactly these objects, made by the engine directly;
// rebuilt only when the count changes.
void ensureEngineObjects(int count);
// Removes every object; the next ensureEngineObjects rebuilds.
void clearAllObjects();

// Bytes the C heap has handed out and not taken back (the resident set is
// the platform layer's processMemory()).
std::size_t heapInUse();
