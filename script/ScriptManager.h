#pragma once

#include <cstddef>
#include <string>

struct lua_State;
class ObjectManager;
class ProgramState;

// The program's single Lua 5.2 interpreter: every standard library plus the
// scene functions (SceneBindings.h). Every console line runs in the same
// state, so globals persist from one line to the next.
class ScriptManager
{
public:
    static ScriptManager* instance(); // created on first use
    static ScriptManager* existing(); // null when not created yet or released
    static void release();            // closes the state at shutdown

    // The ceiling on the memory Lua may hold: a quarter of the machine's
    // physical memory (1 GiB when that cannot be told).
    static std::size_t defaultMemoryLimit();

    // A further interpreter whose memory is capped at memoryLimit bytes; the
    // program has only the one instance() makes. For tests.
    explicit ScriptManager(std::size_t memoryLimit);
    ~ScriptManager();

    ScriptManager(const ScriptManager&) = delete;
    ScriptManager& operator=(const ScriptManager&) = delete;

    // Runs one chunk. Errors are swallowed and the stack is left as it was
    // found; side effects made before an error remain. The error's message,
    // with a traceback, is kept for the Lua function lastError().
    void execute(const std::string& text);

    // Once per frame: calls the global function onFrame, if there is one,
    // with the frame time in seconds. One that raises an error (a stop by
    // Ctrl-C, Escape or a close request included) is removed, the global set
    // to nil, and its error kept for lastError(); any other value of onFrame
    // is ignored. Returns whether an onFrame ran (one that failed included):
    // without one, a frame shows nothing new by itself.
    bool frame(float dt);

    ObjectManager* objectManager() const { return mObjectManager; }
    void setObjectManager(ObjectManager* objectManager) { mObjectManager = objectManager; }
    const ProgramState* programState() const { return mProgramState; }
    void setProgramState(const ProgramState* program) { mProgramState = program; }

    lua_State* state() const { return mState; }
    std::size_t memoryInUse() const { return mMemory.inUse; } // bytes Lua holds now

    // What Lua may allocate, and what it holds: the allocator's own record.
    struct MemoryBudget
    {
        std::size_t limit = 0;
        std::size_t inUse = 0;
        std::size_t peak = 0; // the most held since the running line started
        bool running = false; // a line runs; outside, compiling may go a little past the limit
    };

private:
    void registerBindings();
    // Calls the function below its arguments on the stack in protected mode,
    // with the stop guard armed: Ctrl-C, Escape held and a close request
    // stop it. Returns lua_pcall's status; on failure the message, with a
    // traceback, is on top.
    int runGuarded(int arguments, int results);

    ObjectManager* mObjectManager = nullptr;     // not owned; target of the scene functions
    const ProgramState* mProgramState = nullptr; // not owned; keys and frame rate; null: none
    MemoryBudget mMemory;                        // before the state, which allocates through it
    lua_State* mState = nullptr;                 // owned
};
