#include "Sandbox.h"

#include "script/ScriptContext.h"

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr size_t kMemoryCap = 256u << 20;
constexpr auto kRunBudget = std::chrono::milliseconds(20);
constexpr auto kWatchEvery = std::chrono::milliseconds(5);

void removeField(lua_State* L, const char* table, const char* field)
{
    lua_getglobal(L, table);
    if (lua_istable(L, -1))
    {
        lua_pushnil(L);
        lua_setfield(L, -2, field);
    }
    lua_pop(L, 1);
}

// ---- The run budget ---------------------------------------------------------
long long steadyTicks()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

std::atomic<long long> sBudgetStart{0}; // when the running budget began; 0 for none
std::atomic<bool> sOurInterrupt{false}; // the last interrupt was the budget's
pthread_t sFuzzThread;                  // where Lua runs
static_assert(std::atomic<long long>::is_always_lock_free);

// What Ctrl-C does when the program's handler passes it on (no line runs,
// or the line was already asked to stop): the budget's is dropped, a user's
// ends the run.
void onPassedInterrupt(int)
{
    if (sOurInterrupt.exchange(false))
        return;
    signal(SIGINT, SIG_DFL);
    raise(SIGINT);
}

void watch()
{
    const long long budget = std::chrono::nanoseconds(kRunBudget).count();
    for (;;)
    {
        std::this_thread::sleep_for(kWatchEvery);
        long long start = sBudgetStart;
        if (start && steadyTicks() - start > budget &&
            sBudgetStart.compare_exchange_strong(start, steadyTicks()))
        {
            sOurInterrupt = true;
            pthread_kill(sFuzzThread, SIGINT);
        }
    }
}
} // namespace

namespace sandbox
{
void confine(lua_State* L)
{
    for (const char* f : {"execute", "remove", "rename", "exit", "tmpname"})
        removeField(L, "os", f);
    for (const char* f : {"open", "popen", "output", "lines"})
        removeField(L, "io", f);
    removeField(L, "package", "loadlib");
    removeField(L, "debug", "sethook"); // a hook function runs with hooks off: nothing stops it
    for (const char* g : {"dofile", "loadfile", "require"})
    {
        lua_pushnil(L);
        lua_setglobal(L, g);
    }
    // Lua 5.2 does not check binary chunks, and a malformed one can crash
    // the interpreter itself: generated lines may load source text only.
    luaL_dostring(L, "local load = load "
                     "_G.load = function(s, n, _, e) return load(s, n, 't', e) end "
                     "_G.loadstring = function(s, n) return load(s, n, 't') end");
    // The cap is the state's own memory ceiling, lowered: the allocator
    // stays the program's, which is how the state finds its context.
    ScriptContext* context = contextOf(L);
    if (context && context->memory.limit > kMemoryCap)
        context->memory.limit = kMemoryCap;
}

void interruptLongRuns()
{
    sFuzzThread = pthread_self();
    struct sigaction passed = {};
    passed.sa_handler = onPassedInterrupt;
    sigemptyset(&passed.sa_mask);
    passed.sa_flags = SA_RESTART;
    sigaction(SIGINT, &passed, nullptr);
    std::thread(watch).detach();
}

RunBudget::RunBudget()
{
    sBudgetStart = steadyTicks();
}

RunBudget::~RunBudget()
{
    sBudgetStart = 0;
}

void quietStandardStreams()
{
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    close(null);
}
} // namespace sandbox
