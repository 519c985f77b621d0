#pragma once

struct lua_State;

// Fuzz harness only, never the program: makes generated Lua harmless to the
// machine and bounded in time and memory, on top of the program's own
// allocator, memory ceiling and stop guard, which keep doing their work.
namespace sandbox
{
// Removes what touches files, processes or the process's life, and caps the
// state's memory below the program's own ceiling.
void confine(lua_State* L);

// Makes Ctrl-C the harness's budget: a line or frame that runs past it is
// interrupted as a user's Ctrl-C interrupts it, through the program's own
// handler. Call before the program's script manager is made, so that an
// interrupt that finds no line running comes back here and is dropped.
void interruptLongRuns();

// While one lives, whatever Lua runs gets 20 ms at a time.
class RunBudget
{
public:
    RunBudget();
    ~RunBudget();
    RunBudget(const RunBudget&) = delete;
    RunBudget& operator=(const RunBudget&) = delete;
};

// Standard input reads end at once; standard output goes nowhere.
void quietStandardStreams();
} // namespace sandbox
