#include "ScriptManager.h"

#include "SceneBindings.h"
#include "platform/Interrupt.h"
#include "platform/Memory.h"
#include "platform/StopRequest.h"

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
ScriptManager* sInstance = nullptr;

// ---- Stopping a running line ----------------------------------------------
// A line such as `while true do end` runs inside the key callback, so no
// frame follows until it ends. Three things ask it to stop: Ctrl-C (SIGINT),
// Escape held on the keyboard, and a close request for the window. The last
// two are looked at through the platform layer, which takes nothing from
// any event queue (the frame after the stopped line finds them still there
// and ends the program as it always does) and decides itself how often to
// ask the window system. A count hook asks it every kStopCheckInterval
// instructions. A stopped line raises "interrupted!" at its next
// instruction, call or return, and again at every one after, so that a
// pcall inside the line cannot swallow the stop.
//
// Ctrl-C's handler is installed once, while any script manager lives, so
// that a line costs no system call. Between lines, and on a second Ctrl-C
// during the same line, the signal goes to whatever handled it before.
constexpr int kStopCheckInterval = 100000; // instructions; about 0.5 ms of a tight loop here
constexpr int kStopAtEveryStep = LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT;

// Shared with the signal handler, so lock-free atomics and nothing else.
std::atomic<lua_State*> sRunning{nullptr}; // the state running a line; null between lines
std::atomic<bool> sStopAsked{false};       // the running line has been asked to stop
static_assert(std::atomic<lua_State*>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
std::vector<ScriptManager*> sLive; // live script managers with a state

// Runs in whichever thread of the state (coroutine) is running: each one
// created while a line runs inherits the hook.
void guardLine(lua_State* L, lua_Debug*)
{
    if (!sStopAsked)
    {
        if (lua_gethookcount(L) != kStopCheckInterval) // left stepping by an earlier stop
        {
            lua_sethook(L, guardLine, LUA_MASKCOUNT, kStopCheckInterval);
            return;
        }
        if (!stopRequested())
            return;
        sStopAsked = true;
    }
    lua_sethook(L, guardLine, kStopAtEveryStep, 1);
    luaL_error(L, "interrupted!");
}

void onInterrupt()
{
    lua_State* running = sRunning;
    if (running && !sStopAsked.exchange(true))
    {
        lua_sethook(running, guardLine, kStopAtEveryStep, 1); // as Lua's own interpreter does
        return;
    }
    passInterruptOn();
}

// ---- Memory -----------------------------------------------------------------
// Linux overcommits memory, so without a ceiling a line that allocates
// without end is not refused: the kernel's out-of-memory killer ends the
// whole program. Past the ceiling the allocator refuses; Lua then collects
// its garbage, tries once more, and raises its memory error, which ends
// the line like any other error. A line that filled the state to the brim
// with what its globals still hold leaves no room to compile the next one,
// `t = nil` say; compiling may use a little room beyond the ceiling.
constexpr std::size_t kCompileRoom = 1u << 20;

void* allocate(void* budgetPointer, void* block, std::size_t oldSize, std::size_t newSize)
{
    auto* budget = static_cast<ScriptManager::MemoryBudget*>(budgetPointer);
    const std::size_t old = block ? oldSize : 0; // for a new block oldSize is its kind
    if (newSize == 0)
    {
        std::free(block);
        budget->inUse -= old;
        return nullptr;
    }
    const std::size_t ceiling = budget->limit + (budget->running ? 0 : kCompileRoom);
    if (newSize > old && (budget->inUse > ceiling || newSize - old > ceiling - budget->inUse))
        return nullptr;
    void* moved = std::realloc(block, newSize);
    if (moved)
    {
        budget->inUse = budget->inUse - old + newSize;
        if (budget->inUse > budget->peak)
            budget->peak = budget->inUse;
    }
    return moved;
}

// An emergency collection, which is all Lua makes while it is short of
// memory, keeps its buffers at their size: a line that built ever longer
// strings would leave the concatenation buffer as large as the last one.
// A full collection after the error gives that back too. Finalizers may
// raise errors, so it runs in protected mode.
//
// Lua collects only as it allocates, so the garbage of a line that built
// something big (a temporary string of a gigabyte) would stay until later
// lines allocate, and the C library keeps what is freed for its own later
// use. After a line whose memory grew by kGiveBackAfter or more, a full
// collection and the library's trim give it back to the system: an idle
// program holds what its scene and globals hold. Trimming 64 MiB of small
// freed blocks takes about a quarter of the time allocating them took
// (26 ms against 113 ms here), and nothing measurable when there is little
// to give back; lines that stay below the threshold never pay.
constexpr std::size_t kGiveBackAfter = std::size_t(64) << 20;
int collectAll(lua_State* L)
{
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

// As the auxiliary library's own: say what went wrong before Lua aborts.
int panic(lua_State* L)
{
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
    std::fflush(stderr);
    return 0;
}

// ---- The last error --------------------------------------------------------
// A failing line shows nothing, and a broken onFrame goes without a word;
// lastError() tells what happened. The message and where it came from are
// kept in the registry, inside Lua's memory ceiling, under the addresses of
// these bytes (one array: addresses that no linker folds). The watched
// file's path is kept there too.
const char kRegistryKeys[3] = {};
const void* const kLastError = &kRegistryKeys[0]; // the message, with its traceback if it has one
const void* const kErrorContext = &kRegistryKeys[1]; // what was running: "line", "onFrame", ...
const void* const kWatchedPath = &kRegistryKeys[2];  // the path watch(path) was given

} // namespace

// It runs only when a run fails. An error object that is not text is shown
// by its __tostring, or by its type.
int ScriptManager::messageHandler(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    if (!message)
    {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
            message = lua_tostring(L, -1);
        else
            message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    luaL_traceback(L, L, message, 1);
    return 1;
}

namespace
{
// Pops the message on top of the stack into the record. The registry may
// grow, so this runs in protected mode, or inside a Lua call.
void rememberError(lua_State* L, const char* context)
{
    lua_pushstring(L, context);
    lua_rawsetp(L, LUA_REGISTRYINDEX, kErrorContext);
    lua_rawsetp(L, LUA_REGISTRYINDEX, kLastError);
}

// The message at 1, the context (a light userdata of its text) at 2.
int rememberFailedRun(lua_State* L)
{
    const auto* context = static_cast<const char*>(lua_touserdata(L, 2));
    lua_settop(L, 1);
    rememberError(L, context);
    return 0;
}

// Records the message on top of the stack as an error of context (a string
// literal), and pops it.
void recordFailure(lua_State* L, const char* context)
{
    lua_pushcclosure(L, rememberFailedRun, 0);
    lua_insert(L, -2);
    lua_pushlightuserdata(L, const_cast<char*>(context));
    if (lua_pcall(L, 2, 0, 0) != LUA_OK) // out of memory even for this: only the record is lost
        lua_pop(L, 1);
}

// lastError(): the last error's or refusal's message and what was running
// ("line", "onFrame", "watch", "init"); nothing before the first. A line that succeeds, and
// a scene call that acts, leave the record as it is.
int luaLastError(lua_State* L)
{
    lua_rawgetp(L, LUA_REGISTRYINDEX, kLastError);
    if (lua_isnil(L, -1))
        return 0;
    lua_rawgetp(L, LUA_REGISTRYINDEX, kErrorContext);
    return 2;
}

// ---- Chunks from files and the environment -----------------------------------
// Loaders, called in protected mode: each returns the loaded chunk, or
// raises its error (no such file, a syntax error), which, as for a line,
// has no traceback to show.

// The text (index 1) and the chunk's name (index 2) come as light userdata,
// so that nothing is allocated outside the protected call. Text that starts
// with '@' names a file, as in LUA_INIT.
int loadStartupChunk(lua_State* L)
{
    const char* text = static_cast<const char*>(lua_touserdata(L, 1));
    const char* name = static_cast<const char*>(lua_touserdata(L, 2));
    const int status = text[0] == '@' ? luaL_loadfile(L, text + 1)
                                      : luaL_loadbuffer(L, text, std::strlen(text), name);
    return status == LUA_OK ? 1 : lua_error(L);
}

int loadWatchedFile(lua_State* L)
{
    lua_rawgetp(L, LUA_REGISTRYINDEX, kWatchedPath);
    const char* path = lua_tostring(L, -1);
    if (!path)
        return luaL_error(L, "no file is watched");
    return luaL_loadfile(L, path) == LUA_OK ? 1 : lua_error(L);
}

// The script manager whose state the call came from, found by the state's
// main thread, out of Lua's reach; null when a script replaced the
// registry's record of the main thread.
ScriptManager* managerOf(lua_State* L)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    const lua_State* state = lua_tothread(L, -1);
    lua_pop(L, 1);
    for (ScriptManager* scripts : sLive)
        if (scripts->state() == state)
            return scripts;
    return nullptr;
}

// ---- The per-frame hook ----------------------------------------------------
// Runs in protected mode, the frame time at index 1, so that nothing here
// (a global table with metamethods, memory running out) can escape.
// Whether the last frame called an onFrame function; the render thread's.
bool sOnFrameCalled = false;

int callOnFrame(lua_State* L)
{
    lua_pushcfunction(L, ScriptManager::messageHandler); // index 2
    lua_getglobal(L, "onFrame");
    if (lua_type(L, -1) != LUA_TFUNCTION)
        return 0; // no hook, or a value that is not one: ignored
    sOnFrameCalled = true;
    lua_pushvalue(L, 1);
    const int status = lua_pcall(L, 1, 0, 2);
    if (status == LUA_OK)
        return 0;
    lua_pushnil(L);
    lua_setglobal(L, "onFrame"); // a broken hook stops instead of failing every frame
    if (status == LUA_ERRMEM)
        lua_gc(L, LUA_GCCOLLECT, 0); // as after a line: give the buffers back
    rememberError(L, static_cast<const char*>(lua_touserdata(L, lua_upvalueindex(1))));
    return 0;
}

} // namespace

ScriptManager* ScriptManager::instance()
{
    if (!sInstance)
        sInstance = new ScriptManager(defaultMemoryLimit());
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

// A quarter leaves the rest to the engine, the graphics driver and the
// other programs of the desktop, and is still far more than a scene's
// scripts need: it only stops a line that would take the machine.
std::size_t ScriptManager::defaultMemoryLimit()
{
    const std::uint64_t physical = memoryForThisProcess();
    const std::uint64_t limit = physical ? physical / 4 : std::uint64_t(1) << 30;
    const std::uint64_t largest = std::numeric_limits<std::size_t>::max() / 2;
    return std::size_t(limit < largest ? limit : largest);
}

ScriptManager::ScriptManager(std::size_t memoryLimit)
{
    mMemory.limit = memoryLimit;
    mState = lua_newstate(allocate, &mMemory);
    if (!mState)
        return; // out of memory: lines are then ignored
    lua_atpanic(mState, panic);
    luaL_openlibs(mState);
    registerBindings();
    sLive.push_back(this);
    if (sLive.size() == 1)
        catchInterrupt(onInterrupt);
}

ScriptManager::~ScriptManager()
{
    if (!mState)
        return;
    sLive.erase(std::find(sLive.begin(), sLive.end(), this)); // nor a watch to change
    if (sLive.empty())
        releaseInterrupt();
    closeSceneFunctions(mState); // the finalizers lua_close runs find no scene
    lua_close(mState);
}

// A scene call that does nothing is recorded as an error of what runs.
void ScriptManager::rememberRefusal(lua_State* L, void* owner)
{
    rememberError(L, static_cast<ScriptManager*>(owner)->mContext);
}

void ScriptManager::registerBindings()
{
    openSceneFunctions(mState, rememberRefusal, this);
    lua_pushcclosure(mState, luaLastError, 0);
    lua_setglobal(mState, "lastError");
    lua_pushcclosure(mState, luaWatch, 0); // no upvalue: nothing for Lua to replace
    lua_setglobal(mState, "watch");
}

// watch(path): runs the file now, and again whenever it is saved, until
// watch(nil) or another watch(path); watch() returns the path, or nothing.
// A file that is not there yet runs once it is. Inside the watched file
// itself, watch(path) only changes what is watched: a new file runs at the
// next look, so that files that watch each other cannot recurse.
int ScriptManager::luaWatch(lua_State* L)
{
    ScriptManager* scripts = managerOf(L);
    if (!scripts)
        return 0; // the registry's main thread replaced by a script: no manager to find
    Watch& watch = scripts->watch();
    if (lua_gettop(L) == 0)
    {
        lua_rawgetp(L, LUA_REGISTRYINDEX, kWatchedPath);
        return lua_isnil(L, -1) ? 0 : 1;
    }
    if (lua_isnil(L, 1))
    {
        lua_pushnil(L);
        lua_rawsetp(L, LUA_REGISTRYINDEX, kWatchedPath);
        watch.active = false;
        return 0;
    }
    std::size_t length = 0;
    const char* path = luaL_checklstring(L, 1, &length);
    luaL_argcheck(L, std::strlen(path) == length, 1, "a path holds no NUL byte");
    lua_settop(L, 1);
    lua_rawgetp(L, LUA_REGISTRYINDEX, kWatchedPath);
    const bool same = watch.active && lua_rawequal(L, 1, 2);
    lua_pushvalue(L, 1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, kWatchedPath); // may raise: before anything changes
    watch.active = true;
    if (watch.running)
    {
        if (!same)
            watch.seen = FileStamp(); // runs at the next look, if it is there
        return 0;
    }
    watch.seen = fileStamp(path);
    watch.nextLook = std::chrono::steady_clock::now() + kWatchLookInterval;
    if (!watch.seen.exists)
        return 0;
    const char* const caller = scripts->mContext;
    scripts->runningAs("watch");
    watch.running = true;
    lua_pushcclosure(L, ScriptManager::messageHandler, 0);
    lua_pushcclosure(L, loadWatchedFile, 0);
    int status = lua_pcall(L, 0, 1, 0);
    if (status == LUA_OK) // the line's own guard goes on watching for a stop
        status = lua_pcall(L, 0, 0, -2);
    if (status != LUA_OK)
        recordFailure(L, "watch");
    watch.running = false;
    scripts->runningAs(caller);
    return 0;
}

void ScriptManager::setObjectManager(ObjectManager* objectManager)
{
    if (mState)
        setSceneTarget(mState, objectManager);
}

void ScriptManager::setProgramState(ProgramState* program)
{
    if (mState)
        setSceneProgram(mState, program);
}

void ScriptManager::execute(const std::string& text)
{
    if (!mState)
        return;
    const int top = lua_gettop(mState);
    runningAs("line");
    int status = luaL_loadstring(mState, text.c_str());
    if (status == LUA_OK)
        status = runGuarded(0, LUA_MULTRET);
    if (status != LUA_OK)
    {
        lua_pushcclosure(mState, rememberFailedRun, 0);
        lua_insert(mState, -2);
        lua_pushlightuserdata(mState, const_cast<char*>(mContext));
        lua_pcall(mState, 2, 0, 0); // out of memory even for this: only the record is lost
    }
    lua_settop(mState, top); // results and error messages would pile up otherwise
    std::fflush(stdout);     // print shows up now, not when the buffer fills
}

// As Lua's own interpreter: LUA_INIT_5_2 wins over LUA_INIT, even when empty.
void ScriptManager::runStartupChunk()
{
    if (!mState)
        return;
    const char* name = "=LUA_INIT_5_2";
    const char* text = std::getenv(name + 1);
    if (!text)
    {
        name = "=LUA_INIT";
        text = std::getenv(name + 1);
    }
    if (!text)
        return;
    const int top = lua_gettop(mState);
    runningAs("init");
    lua_pushcclosure(mState, loadStartupChunk, 0);
    lua_pushlightuserdata(mState, const_cast<char*>(text));
    lua_pushlightuserdata(mState, const_cast<char*>(name));
    int status = lua_pcall(mState, 2, 1, 0);
    if (status == LUA_OK)
        status = runGuarded(0, 0);
    if (status != LUA_OK)
        recordFailure(mState, "init");
    lua_settop(mState, top);
    std::fflush(stdout);
}

bool ScriptManager::frame(float dt)
{
    sOnFrameCalled = false;
    if (!mState)
        return false;
    if (mWatch.active)
        lookAtWatchedFile();
    const int top = lua_gettop(mState);
    runningAs("onFrame");
    lua_pushlightuserdata(mState, const_cast<char*>(mContext));
    lua_pushcclosure(mState, callOnFrame, 1); // the context, for its error
    lua_pushnumber(mState, dt);
    runGuarded(1, 0);
    lua_settop(mState, top);
    std::fflush(stdout);
    return sOnFrameCalled;
}

// A stat every kWatchLookInterval, and nothing more in the frames between.
void ScriptManager::lookAtWatchedFile()
{
    const auto now = std::chrono::steady_clock::now();
    if (now < mWatch.nextLook)
        return;
    mWatch.nextLook = now + kWatchLookInterval;
    lua_rawgetp(mState, LUA_REGISTRYINDEX, kWatchedPath);
    // The registry keeps it alive. Only text: converting a number that a
    // script put there through debug.getregistry() would allocate here,
    // outside any protected call.
    const char* path = lua_type(mState, -1) == LUA_TSTRING ? lua_tostring(mState, -1) : nullptr;
    lua_pop(mState, 1);
    const FileStamp stamp = path ? fileStamp(path) : FileStamp();
    if (stamp == mWatch.seen)
        return;
    mWatch.seen = stamp;
    if (!stamp.exists)
        return; // moved away or deleted for now: it runs again when it is back
    const int top = lua_gettop(mState);
    runningAs("watch");
    mWatch.running = true;
    lua_pushcclosure(mState, loadWatchedFile, 0);
    int status = lua_pcall(mState, 0, 1, 0);
    if (status == LUA_OK)
        status = runGuarded(0, 0);
    if (status != LUA_OK)
        recordFailure(mState, "watch");
    mWatch.running = false;
    lua_settop(mState, top);
    std::fflush(stdout);
}

// Every Lua run for the program goes through here, so that Ctrl-C, Escape
// and a close request can stop it: a console line and the per-frame hook
// alike. Each run starts with the guard, whatever hook an earlier line
// left: a hook that a line sets with debug.sethook is that line's own (then
// only Ctrl-C stops the rest of it) and ends with it.
int ScriptManager::runGuarded(int arguments, int results)
{
    lua_sethook(mState, guardLine, LUA_MASKCOUNT, kStopCheckInterval);
    sStopAsked = false;
    lookForStopFromNow();
    sRunning = mState;
    const std::size_t before = mMemory.inUse;
    mMemory.peak = before;
    mMemory.running = true;
    const int handler = lua_gettop(mState) - arguments; // below the function
    lua_pushcclosure(mState, messageHandler, 0);
    lua_insert(mState, handler);
    const int status = lua_pcall(mState, arguments, results, handler);
    lua_remove(mState, handler);
    sRunning = nullptr;
    lua_sethook(mState, nullptr, 0, 0); // a stop would end the collection below at once
    const bool grewALot = mMemory.peak - before >= kGiveBackAfter;
    if (status == LUA_ERRMEM || grewALot)
    {
        lua_pushcclosure(mState, collectAll, 0);
        if (lua_pcall(mState, 0, 0, 0) != LUA_OK)
            lua_pop(mState, 1); // a finalizer's error: the line's own stays on top
    }
    mMemory.running = false;
    if (grewALot)
        returnFreedMemory();
    return status;
}
