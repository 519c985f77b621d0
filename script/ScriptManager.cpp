#include "ScriptManager.h"

#include "SceneBindings.h"
#include "platform/Interrupt.h"
#include "platform/Memory.h"
#include "platform/StopRequest.h"

#include <lua.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>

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
int sManagers = 0; // live script managers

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
// these two bytes (one array: two addresses that no linker folds).
const char kErrorKeys[2] = {};
const void* const kLastError = &kErrorKeys[0];        // the message, with its traceback
const void* const kErrorFromOnFrame = &kErrorKeys[1]; // true when onFrame raised it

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
// grow, so this runs in protected mode.
void rememberError(lua_State* L, bool fromOnFrame)
{
    lua_pushboolean(L, fromOnFrame);
    lua_rawsetp(L, LUA_REGISTRYINDEX, kErrorFromOnFrame);
    lua_rawsetp(L, LUA_REGISTRYINDEX, kLastError);
}

int rememberLineError(lua_State* L)
{
    lua_settop(L, 1); // the message
    rememberError(L, false);
    return 0;
}

// lastError(): the last error's message and "line" or "onFrame"; nothing
// before the first error. A line that succeeds leaves the record as it is.
int luaLastError(lua_State* L)
{
    lua_rawgetp(L, LUA_REGISTRYINDEX, kLastError);
    if (lua_isnil(L, -1))
        return 0;
    lua_rawgetp(L, LUA_REGISTRYINDEX, kErrorFromOnFrame);
    lua_pushstring(L, lua_toboolean(L, -1) ? "onFrame" : "line");
    lua_remove(L, -2);
    return 2;
}

// ---- The per-frame hook ----------------------------------------------------
// Runs in protected mode, the frame time at index 1, so that nothing here
// (a global table with metamethods, memory running out) can escape.
int callOnFrame(lua_State* L)
{
    lua_pushcfunction(L, ScriptManager::messageHandler); // index 2
    lua_getglobal(L, "onFrame");
    if (lua_type(L, -1) != LUA_TFUNCTION)
        return 0; // no hook, or a value that is not one: ignored
    lua_pushvalue(L, 1);
    const int status = lua_pcall(L, 1, 0, 2);
    if (status == LUA_OK)
        return 0;
    lua_pushnil(L);
    lua_setglobal(L, "onFrame"); // a broken hook stops instead of failing every frame
    if (status == LUA_ERRMEM)
        lua_gc(L, LUA_GCCOLLECT, 0); // as after a line: give the buffers back
    rememberError(L, true);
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
    const std::uint64_t physical = physicalMemory();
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
    if (sManagers++ == 0)
        catchInterrupt(onInterrupt);
}

ScriptManager::~ScriptManager()
{
    if (!mState)
        return;
    if (--sManagers == 0)
        releaseInterrupt();
    setSceneTarget(mState, nullptr); // the finalizers lua_close runs find no scene
    lua_close(mState);
}

void ScriptManager::registerBindings()
{
    openSceneFunctions(mState);
    lua_pushcclosure(mState, luaLastError, 0);
    lua_setglobal(mState, "lastError");
}

void ScriptManager::setObjectManager(ObjectManager* objectManager)
{
    if (mState)
        setSceneTarget(mState, objectManager);
}

void ScriptManager::setProgramState(const ProgramState* program)
{
    if (mState)
        setSceneProgram(mState, program);
}

void ScriptManager::execute(const std::string& text)
{
    if (!mState)
        return;
    const int top = lua_gettop(mState);
    int status = luaL_loadstring(mState, text.c_str());
    if (status == LUA_OK)
        status = runGuarded(0, LUA_MULTRET);
    if (status != LUA_OK)
    {
        lua_pushcclosure(mState, rememberLineError, 0);
        lua_insert(mState, -2);
        lua_pcall(mState, 1, 0, 0); // out of memory even for this: only the record is lost
    }
    lua_settop(mState, top); // results and error messages would pile up otherwise
    std::fflush(stdout);     // print shows up now, not when the buffer fills
}

void ScriptManager::frame(float dt)
{
    if (!mState)
        return;
    const int top = lua_gettop(mState);
    lua_pushcclosure(mState, callOnFrame, 0);
    lua_pushnumber(mState, dt);
    runGuarded(1, 0);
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
