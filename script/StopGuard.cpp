#include "StopGuard.h"

#include "platform/Interrupt.h"
#include "platform/StopRequest.h"

#include <lua.hpp>

#include <atomic>

namespace
{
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
int sHolders = 0; // states that may run lines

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

} // namespace

void holdStopSignal()
{
    if (sHolders++ == 0)
        catchInterrupt(onInterrupt);
}

void releaseStopSignal()
{
    if (--sHolders == 0)
        releaseInterrupt();
}

// Each run starts with the guard, whatever hook an earlier line left: a
// hook that a line sets with debug.sethook is that line's own (then only
// Ctrl-C stops the rest of it) and ends with it.
void armStopGuard(lua_State* L)
{
    lua_sethook(L, guardLine, LUA_MASKCOUNT, kStopCheckInterval);
    sStopAsked = false;
    lookForStopFromNow();
    sRunning = L;
}

void disarmStopGuard(lua_State* L)
{
    sRunning = nullptr;
    lua_sethook(L, nullptr, 0, 0);
}
