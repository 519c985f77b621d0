#pragma once

#include "ScriptContext.h"
#include "SketchEvent.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

struct lua_State;
class ObjectManager;
class OutputListener;
class ProgramState;

// A Lua 5.2 interpreter: every standard library plus the scene functions
// (SceneBindings.h). The program makes one at start-up and hands it to the
// console and the render loop; every console line runs in its state, so
// globals persist from one line to the next. Tests make further ones of
// their own. Each owns its context (ScriptContext.h): its scene, its output
// listener, its watched file, its stop and its last error are its own, and
// no two interpreters share any; all run on the render thread.
class ScriptManager
{
public:
    // The message handler of every run: the error's message and a
    // traceback, as Lua's own interpreter shows them. Public for hosts that
    // run chunks the program's way (the benchmarks' baseline).
    static int messageHandler(lua_State* L);

    // The ceiling on the memory Lua may hold: a quarter of the memory the
    // process may use, the machine's or its memory cgroup's or job's,
    // whichever is smaller (1 GiB when neither can be told).
    static std::size_t defaultMemoryLimit();

    // An interpreter whose memory is capped at memoryLimit bytes: the
    // program's has the default.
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
    // is ignored.
    //
    // Before onFrame, at most every kWatchLookInterval, it looks at the file
    // watch(path) names, and runs it again when it was saved since. Then,
    // still before onFrame, each event the program gathered since the frame
    // before (ProgramState::takeEvents) calls its handler (EventHandlers.h),
    // one protected, guarded run each, in the order they came; a handler
    // that raises is removed as onFrame is. True when an onFrame function
    // or a handler was called.
    bool frame(float dt);

    // Runs what LUA_INIT_5_2, or else LUA_INIT, holds, as Lua's own
    // interpreter does at start: a chunk, or "@file" for a file. Its error
    // is kept for lastError() as "init"'s.
    void runStartupChunk();

    // How often the file watch(path) names is looked at, and the file.
    static constexpr std::chrono::milliseconds kWatchLookInterval = WatchedFile::kLookInterval;
    WatchedFile& watch() { return mContext.watch; }

    // The scene the scene functions act on from now on; null for none (they
    // then do nothing). Not owned: set it to null before it goes.
    void setObjectManager(ObjectManager* objectManager);
    // The program keyDown and frameRate ask; null for none.
    void setProgramState(ProgramState* program);
    // Where what this interpreter's scripts say goes besides standard
    // output (ScriptOutput.h); null for none. Not owned: set it to null
    // before it goes.
    void setOutputListener(OutputListener* listener);

    lua_State* state() const { return mState; }
    std::size_t memoryInUse() const { return mContext.memory.inUse; } // bytes Lua holds now

private:
    void runWatchedFile();
    bool runHandlers(); // true when one was called

    // What the state runs now, as lastError() names it: "line" for a console
    // line, "onFrame" for the hook, "watch" for the watched file, "init" for
    // LUA_INIT, a handler's name for an event. Each way into Lua names itself here
    // before it runs anything; errors and refused scene calls are recorded
    // with it. Always a string literal (it is kept, never copied).
    void runningAs(const char* context) { mContext.runningAs = context; }

    // Calls the function below its arguments on the stack in protected mode,
    // with the stop guard armed: Ctrl-C, Escape held and a close request
    // stop it. Returns lua_pcall's status; on failure the message, with a
    // traceback, is on top.
    int runGuarded(int arguments, int results);
    // The same with the message handler already at index handler, below
    // the function; it stays there.
    int runGuardedBy(int handler, int arguments, int results);

    ScriptContext mContext;      // before the state, which allocates through it
    lua_State* mState = nullptr; // owned; mContext.state
    // The frame's events, taken from the program; kept for the storage.
    std::vector<SketchEvent> mEvents;
};
