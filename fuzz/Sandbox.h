#pragma once

struct lua_State;

// Fuzz harness only, never the program: makes generated Lua harmless to the
// machine and bounded in time and memory.
namespace sandbox
{
// Removes what touches files, processes or the process's life, caps the
// state's memory and bounds every chunk by an instruction budget.
void confine(lua_State* L);
// Starts a fresh budget; call before each chunk runs.
void newChunk();
// Standard input reads end at once; standard output goes nowhere.
void quietStandardStreams();
} // namespace sandbox
