#pragma once

#include <cstddef>

struct lua_State;

// What Lua may allocate, and what it holds: the allocator's own record.
struct MemoryBudget
{
    std::size_t limit = 0;
    std::size_t inUse = 0;
    std::size_t peak = 0; // the most held since the running line started
    bool running = false; // a line runs; outside, compiling may go a little past the limit
};

// The allocator of a state whose allocations stay within the budget, as
// lua_Alloc takes it.
void* allocateWithin(MemoryBudget& budget, void* block, std::size_t oldSize, std::size_t newSize);

// A quarter of the memory the process may use, the machine's or its memory
// cgroup's or job's, whichever is smaller (1 GiB when neither can be told).
std::size_t defaultMemoryCeiling();

// Around every run: what Lua held as it started, and, after it, the memory
// a failed or greedy run leaves given back. L's hook must be off by then.
std::size_t runStarts(MemoryBudget& budget);
void runEnded(lua_State* L, MemoryBudget& budget, std::size_t before, int status);
