#include "ScriptManager.h"

#include "SceneBindings.h"
#include "platform/Interrupt.h"
#include "platform/Memory.h"
#include "platform/StopRequest.h"

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
ScriptManager* sInstance = nullptr;

// ---- Stopping a running line ----------------------------------------------
// A line such as `while true do end` runs inside the key callback, so no
// frame follows until it ends. Four things ask it to stop: Ctrl-C (SIGINT),
// Escape or Ctrl+C on the keyboard, a close request for the window, and
// the window's destruction. The platform layer looks at the last three
// without taking anything from any event queue (the frame after the
// stopped line finds them still there and ends the program as it always
// does).
//
// The stop watcher, a thread of its own, looks every kWatchEvery while a
// run lasts; the one that sees the stop (the watcher, or Ctrl-C's handler
// on the Lua thread) sets the hook on the running state at once, as Lua's
// own interpreter does from its SIGINT handler: lua_sethook is made to be
// called while the state runs. So no count of instructions, however slow
// each is, stands between a key and the stop, and until a stop is asked
// for a run has no hook at all. A stopped line raises "interrupted!" at
// its next instruction, call or return, and again at every one after, so
// that a pcall inside the line cannot swallow the stop.
//
// The hook reaches the running state's main thread only. A coroutine is a
// thread of its own: each made by coroutine.create or coroutine.wrap
// carries a count hook that does nothing but look at the flag, so a line
// stuck inside one stops too (within kCoroutineCheckInterval instructions).
// Where the platform sees a stop only on the thread that runs Lua (the
// close request on Windows), a count hook asks it there as well.
//
// Ctrl-C's handler is installed once, while any script manager lives, so
// that a line costs no system call. Between lines, and on a second Ctrl-C
// during the same line, the signal goes to whatever handled it before.
constexpr int kStopCheckInterval = 100000; // instructions; about 0.5 ms of a tight loop here
constexpr int kCoroutineCheckInterval = 1000;
constexpr int kStopAtEveryStep = LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT;
constexpr std::chrono::milliseconds kWatchEvery{20};

// Shared with the signal handler, so lock-free atomics and nothing else.
std::atomic<lua_State*> sRunning{nullptr}; // the state running a line; null between lines
std::atomic<unsigned> sRunNumber{0};       // counts the runs: tells one from the next
std::atomic<unsigned> sStopRun{0};         // the run that was asked to stop
static_assert(std::atomic<lua_State*>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);
std::vector<ScriptManager*> sLive; // live script managers with a state
// The stop was recorded where it struck (a watched file run by the line),
// so the line that it ends as well keeps that record. The Lua thread's.
bool sStopRecorded = false;

// Whether the running line has been asked to stop. A stop is asked for one
// run by its number, so a hook that the watcher sets late, once that run
// is over, stops nothing after it: the guard finds no stop and goes.
bool stopAsked()
{
    return sRunning.load() && sStopRun.load() == sRunNumber.load();
}

// Asks the run to stop; false when it was asked already.
bool askToStop(unsigned run)
{
    return sStopRun.exchange(run) != run;
}

// Runs in whichever thread of the state (coroutine) is running.
void guardLine(lua_State* L, lua_Debug*)
{
    if (!stopAsked())
    {
        const bool mainThread = L == sRunning.load();
        const int interval = mainThread ? kStopCheckInterval : kCoroutineCheckInterval;
        if (lua_gethookcount(L) != interval) // left stepping by an earlier stop
        {
            if (mainThread && !stopSeenOnlyOnTheLuaThread())
                lua_sethook(L, nullptr, 0, 0);
            else
                lua_sethook(L, guardLine, LUA_MASKCOUNT, interval);
            return;
        }
        if (!mainThread || !stopRequestedHere())
            return;
        askToStop(sRunNumber);
    }
    lua_sethook(L, guardLine, kStopAtEveryStep, 1);
    luaL_error(L, "interrupted!");
}

void onInterrupt()
{
    lua_State* running = sRunning;
    if (running && askToStop(sRunNumber))
    {
        lua_sethook(running, guardLine, kStopAtEveryStep, 1); // as Lua's own interpreter does
        return;
    }
    passInterruptOn();
}

// The stop watcher's thread: while a run lasts (it was running at the last
// look too), asks the platform for a stop and stops it at once.
class StopWatcher
{
public:
    StopWatcher() : mThread(threadWithoutInterrupt([this] { watch(); })) {}
    ~StopWatcher()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQuit = true;
        }
        mWake.notify_one();
        mThread.join();
    }
    StopWatcher(const StopWatcher&) = delete;
    StopWatcher& operator=(const StopWatcher&) = delete;

private:
    void watch()
    {
        unsigned seen = sRunNumber;
        std::unique_lock<std::mutex> lock(mMutex);
        while (!mWake.wait_for(lock, kWatchEvery, [this] { return mQuit; }))
        {
            // A key pressed since the last look belongs to this run only if
            // the run was already going then.
            const unsigned run = sRunNumber;
            const bool lasting = sRunning.load() && run == seen;
            seen = run;
            if (!lasting)
            {
                forgetStopKeys();
                continue;
            }
            if (sStopRun == run || !stopRequested())
                continue;
            lua_State* running = sRunning;
            if (running && sRunNumber == run && askToStop(run))
                lua_sethook(running, guardLine, kStopAtEveryStep, 1);
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    bool mQuit = false;
    std::thread mThread; // last: starts once everything above exists
};
std::unique_ptr<StopWatcher> sWatcher; // while any script manager lives

// coroutine.create and coroutine.wrap with the coroutine's guard. Called
// through the originals (upvalue 1), which stay out of the scripts' reach
// only as far as the debug library allows: a coroutine made without the
// guard is stopped once it returns to the line.
void guardNewCoroutine(lua_State* L, int index)
{
    if (lua_State* co = lua_tothread(L, index))
        lua_sethook(co, guardLine, LUA_MASKCOUNT, kCoroutineCheckInterval);
}

int createGuardedCoroutine(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 1);
    guardNewCoroutine(L, -1);
    return 1;
}

// coroutine.wrap(f): the original wraps a coroutine made by
// createGuardedCoroutine, through a function that starts it.
int wrapGuardedCoroutine(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1)); // the original wrap
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1); // the wrapped function; its coroutine is its upvalue
    lua_getupvalue(L, -1, 1);
    guardNewCoroutine(L, -1);
    lua_pop(L, 1);
    return 1;
}

void guardCoroutines(lua_State* L)
{
    lua_getglobal(L, "coroutine");
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        return;
    }
    lua_pushcfunction(L, createGuardedCoroutine);
    lua_setfield(L, -2, "create");
    lua_getfield(L, -1, "wrap");
    lua_pushcclosure(L, wrapGuardedCoroutine, 1);
    lua_setfield(L, -2, "wrap");
    lua_pop(L, 1);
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

// Why the watched name is not run, after the name; null when it is a file,
// or when nothing has the name (yet): that one runs once it is there.
const char* notAFile(FileStamp::Kind kind)
{
    switch (kind)
    {
    case FileStamp::Kind::Directory:
        return "is a directory, not a file";
    case FileStamp::Kind::Fifo:
        return "is a FIFO, not a file";
    case FileStamp::Kind::Device:
        return "is a device, not a file";
    case FileStamp::Kind::Other:
        return "is no regular file";
    case FileStamp::Kind::Unreadable:
        return "cannot be read";
    case FileStamp::Kind::Nothing:
    case FileStamp::Kind::File:
        break;
    }
    return nullptr;
}

// Records why the watched name is not run as watch's; where holds the
// caller's position (luaL_where), or nothing. Inside a Lua call or in
// protected mode: it allocates.
void rememberRefusedPath(lua_State* L, const char* reason, const char* where)
{
    lua_rawgetp(L, LUA_REGISTRYINDEX, kWatchedPath);
    const char* path = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "?";
    lua_pushfstring(L, "%swatch: \"%s\" %s", where, path, reason);
    lua_remove(L, -2);
    rememberError(L, "watch");
}

// The reason at 1, a light userdata of its text.
int rememberRefusedPathAtALook(lua_State* L)
{
    rememberRefusedPath(L, static_cast<const char*>(lua_touserdata(L, 1)), "");
    return 0;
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
// Runs in protected mode, the context (a light userdata of its text) at
// index 1 and the frame time at index 2, so that nothing here (a global
// table with metamethods, memory running out, a finalizer that raises) can
// escape. Nothing is allocated before the protected call: an allocation
// may run a collection step, and with it a finalizer.
// Whether the last frame called an onFrame function; the render thread's.
bool sOnFrameCalled = false;

int callOnFrame(lua_State* L)
{
    lua_pushcfunction(L, ScriptManager::messageHandler); // index 3
    lua_getglobal(L, "onFrame");
    if (lua_type(L, -1) != LUA_TFUNCTION)
        return 0; // no hook, or a value that is not one: ignored
    sOnFrameCalled = true;
    lua_pushvalue(L, 2);
    const int status = lua_pcall(L, 1, 0, 3);
    if (status == LUA_OK)
        return 0;
    // A finalizer of garbage that earlier lines left may raise during any
    // frame's allocation: its error, not the hook's, which stays.
    if (status != LUA_ERRGCMM)
    {
        lua_pushnil(L);
        lua_setglobal(L, "onFrame"); // a broken hook stops instead of failing every frame
    }
    if (status == LUA_ERRMEM)
        lua_gc(L, LUA_GCCOLLECT, 0); // as after a line: give the buffers back
    rememberError(L, static_cast<const char*>(lua_touserdata(L, 1)));
    return 0;
}

// Opens the standard libraries and the program's functions in protected
// mode, as Lua's own interpreter does: running out of memory there is an
// error, not an abort. The script manager comes as a light userdata.
int openLibraries(lua_State* L)
{
    luaL_openlibs(L);
    guardCoroutines(L);
    ScriptManager::openProgramFunctions(static_cast<ScriptManager*>(lua_touserdata(L, 1)));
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
    lua_pushcfunction(mState, openLibraries);
    lua_pushlightuserdata(mState, this);
    if (lua_pcall(mState, 1, 0, 0) != LUA_OK)
    {
        closeSceneFunctions(mState); // out of memory already: lines are then ignored
        lua_close(mState);
        mState = nullptr;
        return;
    }
    sLive.push_back(this);
    if (sLive.size() == 1)
    {
        catchInterrupt(onInterrupt);
        sWatcher = std::make_unique<StopWatcher>();
    }
}

ScriptManager::~ScriptManager()
{
    if (!mState)
        return;
    sLive.erase(std::find(sLive.begin(), sLive.end(), this)); // nor a watch to change
    if (sLive.empty())
    {
        sWatcher.reset();
        releaseInterrupt();
    }
    closeSceneFunctions(mState); // the finalizers lua_close runs find no scene
    lua_close(mState);
}

// A scene call that does nothing is recorded as an error of what runs.
void ScriptManager::rememberRefusal(lua_State* L, void* owner)
{
    rememberError(L, static_cast<ScriptManager*>(owner)->mContext);
}

void ScriptManager::openProgramFunctions(ScriptManager* scripts)
{
    lua_State* L = scripts->mState;
    openSceneFunctions(L, rememberRefusal, scripts);
    lua_pushcclosure(L, luaLastError, 0);
    lua_setglobal(L, "lastError");
    lua_pushcclosure(L, luaWatch, 0); // no upvalue: nothing for Lua to replace
    lua_setglobal(L, "watch");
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
    if (const char* reason = notAFile(watch.seen.kind))
    {
        luaL_where(L, 1);
        rememberRefusedPath(L, reason, lua_tostring(L, -1));
        return 0; // watched still: it runs once it is a file
    }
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
    {
        // Recorded here, inside the line's own protected call: after a stop
        // the guard raises at every call, and a call to record it would not
        // run. The stop then ends the line too, which keeps this record.
        rememberError(L, "watch");
        if (stopAsked())
            sStopRecorded = true;
    }
    watch.running = false;
    scripts->runningAs(caller);
    return 0;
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
    runningAs("line");
    int status = luaL_loadstring(mState, text.c_str());
    if (status == LUA_OK)
        status = runGuarded(0, LUA_MULTRET);
    if (status != LUA_OK && sStopRecorded)
        lua_pop(mState, 1); // the stop, recorded where it struck
    else if (status != LUA_OK)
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
    lua_pushcfunction(mState, callOnFrame); // a light function: nothing allocated
    lua_pushlightuserdata(mState, const_cast<char*>(mContext));
    lua_pushnumber(mState, dt);
    // An error outside onFrame's own call: its lookup (an _G.__index that
    // raises) or a finalizer that ran before it.
    if (runGuarded(2, 0) != LUA_OK)
        recordFailure(mState, "onFrame");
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
    if (const char* reason = notAFile(stamp.kind))
    {
        lua_pushcfunction(mState, rememberRefusedPathAtALook);
        lua_pushlightuserdata(mState, const_cast<char*>(reason));
        if (lua_pcall(mState, 1, 0, 0) != LUA_OK)
            lua_pop(mState, 1); // out of memory even for this: only the record is lost
        return;
    }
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
// alike. Each run starts without a hook, whatever hook an earlier line
// left: a hook that a line sets with debug.sethook is that line's own, and
// ends with it (a stop replaces it).
int ScriptManager::runGuarded(int arguments, int results)
{
    if (stopSeenOnlyOnTheLuaThread())
        lua_sethook(mState, guardLine, LUA_MASKCOUNT, kStopCheckInterval);
    else
        lua_sethook(mState, nullptr, 0, 0); // none until a stop is asked for
    sStopRecorded = false;
    lookForStopFromNow();
    ++sRunNumber; // a new run, not asked to stop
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
