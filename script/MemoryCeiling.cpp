#include "MemoryCeiling.h"

#include "platform/Memory.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{
// ---- Memory -----------------------------------------------------------------
// Linux overcommits memory, so without a ceiling a line that allocates
// without end is not refused: the kernel's out-of-memory killer ends the
// whole program. Past the ceiling the allocator refuses; Lua then collects
// its garbage, tries once more, and raises its memory error, which ends
// the line like any other error. A line that filled the state to the brim
// with what its globals still hold leaves no room to compile the next one,
// `t = nil` say; compiling may use a little room beyond the ceiling.
constexpr std::size_t kCompileRoom = 1u << 20;
} // namespace

void* allocateWithin(MemoryBudget& budget, void* block, std::size_t oldSize, std::size_t newSize)
{
    const std::size_t old = block ? oldSize : 0; // for a new block oldSize is its kind
    if (newSize == 0)
    {
        std::free(block);
        budget.inUse -= old;
        return nullptr;
    }
    const std::size_t ceiling = budget.limit + (budget.running ? 0 : kCompileRoom);
    if (newSize > old && (budget.inUse > ceiling || newSize - old > ceiling - budget.inUse))
        return nullptr;
    void* moved = std::realloc(block, newSize);
    if (moved)
    {
        budget.inUse = budget.inUse - old + newSize;
        if (budget.inUse > budget.peak)
            budget.peak = budget.inUse;
    }
    return moved;
}

namespace
{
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
} // namespace

// A quarter leaves the rest to the engine, the graphics driver and the
// other programs of the desktop, and is still far more than a scene's
// scripts need: it only stops a line that would take the machine.
std::size_t defaultMemoryCeiling()
{
    const std::uint64_t physical = memoryForThisProcess();
    const std::uint64_t limit = physical ? physical / 4 : std::uint64_t(1) << 30;
    const std::uint64_t largest = std::numeric_limits<std::size_t>::max() / 2;
    return std::size_t(limit < largest ? limit : largest);
}

std::size_t runStarts(MemoryBudget& budget)
{
    budget.peak = budget.inUse;
    budget.running = true;
    return budget.inUse;
}

void runEnded(lua_State* L, MemoryBudget& budget, std::size_t before, int status)
{
    const bool grewALot = budget.peak - before >= kGiveBackAfter;
    if (status == LUA_ERRMEM || grewALot)
    {
        lua_pushcclosure(L, collectAll, 0);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK)
            lua_pop(L, 1); // a finalizer's error: the line's own stays on top
    }
    budget.running = false;
    if (grewALot)
        returnFreedMemory();
}
