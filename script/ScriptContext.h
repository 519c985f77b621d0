#pragma once

#include "MemoryCeiling.h"
#include "platform/FileStamp.h"

#include <atomic>
#include <chrono>

struct lua_State;
class ObjectManager;
class OutputListener;
class ProgramState;

// Everything one interpreter keeps outside its Lua state, in one place that
// its ScriptManager owns. The state finds it from any of its threads
// (coroutines included) through its allocator's userdata: out of Lua's
// reach, so that whatever a line does to the registry or to the functions,
// a call finds its own interpreter's context or none. Two interpreters
// share nothing of it. Plain data: the files that act on each part take it
// from here, and this file knows none of them.

// The scene the scene functions act on, and the program they ask; null
// for none.
struct SceneTarget
{
    ObjectManager* objects = nullptr;
    ProgramState* program = nullptr; // keys, mouse, frame rate
};

// Where what the scripts say goes besides standard output (ScriptOutput.h).
struct OutputTarget
{
    OutputListener* listener = nullptr; // not owned; null for none
    // io.write or a write method put text on standard output since the
    // last flush.
    bool written = false;
};

// The file watch(path) names (WatchedFile.h). Its path is kept in the
// registry, inside Lua's memory ceiling; this is the state of the look.
struct WatchedFile
{
    static constexpr std::chrono::milliseconds kLookInterval{250}; // how often its stamp is read

    bool active = false;  // a file is watched
    bool running = false; // it runs now: watch(path) inside it only changes what is watched
    FileStamp seen;       // at the last look; the file runs when this changes
    // When the next look is due; the benchmark that looks every frame sets it.
    std::chrono::steady_clock::time_point nextLook;
};

// One interpreter's side of stopping a line (StopGuard.h). What Ctrl-C's
// handler and the stop watcher need to find the running one is the stop
// guard's own, process-wide.
struct StopState
{
    lua_State* state = nullptr;       // the main thread, set as a run starts
    std::atomic<unsigned> run{0};     // the number of the run going on, or the last
    std::atomic<unsigned> stopRun{0}; // the run that was asked to stop
    // The stop was recorded where it struck (a watched file run by the
    // line), so the line that it ends as well keeps that record.
    bool recorded = false;
};

struct ScriptContext
{
    MemoryBudget memory;            // the allocator's
    lua_State* state = nullptr;     // the main thread; null when even that failed
    const char* runningAs = "line"; // what runs now, as lastError() names it (ScriptManager.h)
    SceneTarget scene;
    OutputTarget output;
    WatchedFile watch;
    StopState stop;
    int errorRecord = 0; // lastError's reference in the registry (ErrorRecord.h)
    // The state closes: the finalizers lua_close runs find no scene, no
    // program and no watch to change, and their refusals are recorded nowhere.
    bool closing = false;
};

// A new state that allocates within context.memory and finds context; null
// when even that fails.
lua_State* newContextState(ScriptContext& context);

// The context of the state L is a thread of, or null for a state that was
// not made by newContextState. Never allocates, never raises: callable from
// a hook and from Ctrl-C's handler.
ScriptContext* contextOf(lua_State* L);

// The same for the scene functions and watch(), which act for a line only
// while the registry's record of its main thread is the state's own: one
// that a line forged (debug.getregistry) finds no interpreter. Pushes and
// pops one value, which never allocates.
ScriptContext* contextOfCall(lua_State* L);
