#include "StopGuard.h"

#include "ScriptContext.h"

#include "platform/Interrupt.h"
#include "platform/StopRequest.h"

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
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
// close request on Windows), the watcher has the running line look: every
// kWatchEvery it sets a hook that runs once, at the line's next
// instruction, call or return, asks the platform there and goes. Between
// two looks the line runs with no hook, as elsewhere.
//
// Ctrl-C's handler is installed once, while any script manager lives, so
// that a line costs no system call. Between lines, and on a second Ctrl-C
// during the same line, the signal goes to whatever handled it before.
constexpr int kCoroutineCheckInterval = 1000;
constexpr int kStopAtEveryStep = LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT;
constexpr std::chrono::milliseconds kWatchEvery{20};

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
    void watch();
    // The running one, if it is still run's, while hookMutex is held.
    static StopState* stillRunning(unsigned run);

    std::mutex mMutex;
    std::condition_variable mWake;
    bool mQuit = false;
    std::thread mThread; // last: starts once everything above exists
};

// The only mutable state of script/ that is the process's rather than one
// interpreter's, and why: a signal handler is handed no argument, so
// Ctrl-C's handler finds the running line here; and the keys and the
// window's close request are the process's, so one stop watcher thread
// serves every interpreter. What the handler and the watcher read is
// lock-free atomics and nothing else. The running one is the innermost run:
// a line of one interpreter that calls into another runs the other's line
// inside its own, and is the running one again once that ends (OuterRun).
struct StopSignal
{
    std::atomic<StopState*> running{nullptr}; // the run going on; null between lines
    std::atomic<unsigned> runNumber{0};       // its number, which the watcher reads without it
    std::atomic<unsigned> runs{0};            // numbers the runs: tells one from the next
    int holders = 0;                          // states that may run lines
    // Held by the watcher while it reaches into the running one, and by a
    // state's owner before the state closes: a state is never closed under
    // the watcher's hand. The runs themselves never take it.
    std::mutex hookMutex;
    std::unique_ptr<StopWatcher> watcher; // while any state may run lines
};
static_assert(std::atomic<StopState*>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);
StopSignal sSignal;

// Whether the line of stop's interpreter has been asked to stop. A stop is
// asked for one run by its number, so a hook that the watcher sets late,
// once that run is over, stops nothing after it: the guard finds no stop
// and goes.
bool stopAsked(const StopState& stop)
{
    return sSignal.running.load() == &stop && stop.stopRun.load() == stop.run.load();
}

// Asks the run to stop; false when it was asked already.
bool askToStop(StopState& stop, unsigned run)
{
    return stop.stopRun.exchange(run) != run;
}

// Runs in whichever thread of the state (coroutine) is running.
void guardLine(lua_State* L, lua_Debug*)
{
    ScriptContext* context = contextOf(L);
    if (!context) // a state of another maker: not ours to stop
    {
        lua_sethook(L, nullptr, 0, 0);
        return;
    }
    StopState& stop = context->stop;
    if (!stopAsked(stop))
    {
        if (L == stop.state && sSignal.running.load() == &stop)
        {
            // A look the watcher asked for, or a stop of an earlier run: the
            // hook goes. Then the flag again, since a stop asked for while
            // the hook went sets a hook that this one may have just taken.
            lua_sethook(L, nullptr, 0, 0);
            if (!stopAsked(stop) && !(stopSeenOnlyOnTheLuaThread() && stopRequestedHere()))
                return;
        }
        else
        {
            if (lua_gethookcount(L) != kCoroutineCheckInterval) // left stepping by an earlier stop
            {
                lua_sethook(L, guardLine, LUA_MASKCOUNT, kCoroutineCheckInterval);
                return;
            }
            if (!stopSeenOnlyOnTheLuaThread() || !stopRequestedHere())
                return;
        }
        askToStop(stop, stop.run);
    }
    lua_sethook(L, guardLine, kStopAtEveryStep, 1);
    luaL_error(L, "interrupted!");
}

void onInterrupt()
{
    StopState* running = sSignal.running;
    if (running && askToStop(*running, running->run))
    {
        // As Lua's own interpreter does.
        lua_sethook(running->state, guardLine, kStopAtEveryStep, 1);
        return;
    }
    passInterruptOn();
}

StopState* StopWatcher::stillRunning(unsigned run)
{
    StopState* running = sSignal.running;
    return running && sSignal.runNumber == run ? running : nullptr;
}

void StopWatcher::watch()
{
    unsigned seen = sSignal.runNumber;
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mWake.wait_for(lock, kWatchEvery, [this] { return mQuit; }))
    {
        // A key pressed since the last look belongs to this run only if
        // the run was already going then.
        const unsigned run = sSignal.runNumber;
        const bool lasting = sSignal.running.load() && run == seen;
        seen = run;
        if (!lasting)
        {
            forgetStopKeys();
            continue;
        }
        {
            std::lock_guard<std::mutex> hookLock(sSignal.hookMutex);
            const StopState* running = stillRunning(run);
            if (!running || running->stopRun == run)
                continue;
        }
        const bool stop = stopRequested();
        if (!stop && !stopSeenOnlyOnTheLuaThread())
            continue;
        std::lock_guard<std::mutex> hookLock(sSignal.hookMutex);
        StopState* running = stillRunning(run);
        if (!running)
            continue;
        if (stop)
        {
            if (askToStop(*running, run))
                lua_sethook(running->state, guardLine, kStopAtEveryStep, 1);
        }
        else if (!lua_gethook(running->state)) // a hook the line set itself is left alone
            lua_sethook(running->state, guardLine, kStopAtEveryStep, 1); // a look: see guardLine
    }
}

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

} // namespace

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

void holdStopSignal()
{
    if (sSignal.holders++ == 0)
    {
        catchInterrupt(onInterrupt);
        sSignal.watcher = std::make_unique<StopWatcher>();
    }
}

void releaseStopSignal()
{
    {
        // A hook the watcher is setting now lands before the state goes.
        std::lock_guard<std::mutex> hookLock(sSignal.hookMutex);
    }
    if (--sSignal.holders == 0)
    {
        sSignal.watcher.reset();
        releaseInterrupt();
    }
}

// Each run starts without a hook, whatever hook an earlier line left: a
// hook that a line sets with debug.sethook is that line's own, and ends
// with it (a stop replaces it).
OuterRun armStopGuard(lua_State* L)
{
    StopState& stop = contextOf(L)->stop;
    lua_sethook(L, nullptr, 0, 0); // none until a stop is asked for (or a look)
    stop.recorded = false;
    lookForStopFromNow();
    const OuterRun outer{sSignal.running.load(std::memory_order_relaxed),
                         sSignal.runNumber.load(std::memory_order_relaxed)};
    // Only this thread writes these, so no locked instruction is needed: the
    // watcher that finds the run going (the release below) finds its number
    // too, and a number it read before is an earlier run's, which a stop
    // asked for it then no longer matches.
    const unsigned run = sSignal.runs.load(std::memory_order_relaxed) + 1; // not asked to stop
    sSignal.runs.store(run, std::memory_order_relaxed);
    stop.state = L;
    stop.run.store(run, std::memory_order_relaxed);
    sSignal.runNumber.store(run, std::memory_order_relaxed);
    sSignal.running.store(&stop, std::memory_order_release);
    return outer;
}

void disarmStopGuard(lua_State* L, OuterRun outer)
{
    sSignal.running.store(nullptr, std::memory_order_release);
    lua_sethook(L, nullptr, 0, 0);
    if (!outer.stop)
        return;
    outer.stop->run.store(outer.run, std::memory_order_relaxed); // the same interpreter's, maybe
    sSignal.runNumber.store(outer.run, std::memory_order_relaxed);
    sSignal.running.store(outer.stop, std::memory_order_release);
}

bool runAskedToStop(lua_State* L)
{
    return stopAsked(contextOf(L)->stop);
}

void noteStopRecorded(lua_State* L)
{
    contextOf(L)->stop.recorded = true;
}

bool stopRecordedWhereItStruck(lua_State* L)
{
    return contextOf(L)->stop.recorded;
}
