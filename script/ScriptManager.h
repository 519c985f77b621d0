#pragma once

#include <string>

struct lua_State;
class ObjectManager;

// The program's single Lua 5.2 interpreter: every standard library plus the
// scene functions (SceneBindings.h). Every console line runs in the same
// state, so globals persist from one line to the next.
class ScriptManager
{
public:
    static ScriptManager* instance(); // created on first use
    static ScriptManager* existing(); // null when not created yet or released
    static void release();            // closes the state at shutdown

    ScriptManager(const ScriptManager&) = delete;
    ScriptManager& operator=(const ScriptManager&) = delete;

    // Runs one chunk. Errors are swallowed and the stack is left as it was
    // found; side effects made before an error remain.
    void execute(const std::string& text);

    // Once per frame: calls the global function onFrame, if there is one,
    // with the frame time in seconds. One that raises an error (Ctrl-C
    // included) is removed, the global set to nil; any other value of
    // onFrame is ignored.
    void frame(float dt);

    ObjectManager* objectManager() const { return mObjectManager; }
    void setObjectManager(ObjectManager* objectManager) { mObjectManager = objectManager; }

    lua_State* state() const { return mState; }

private:
    ScriptManager();
    ~ScriptManager();

    void registerBindings();
    // Calls the function below its arguments on the stack in protected mode,
    // with Ctrl-C armed to stop it; returns lua_pcall's status.
    int runGuarded(int arguments, int results);

    ObjectManager* mObjectManager = nullptr; // not owned; target of the scene functions
    lua_State* mState = nullptr;             // owned
};
