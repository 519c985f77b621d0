#pragma once

#include <cstddef>

struct lua_State;

// Where what scripts say goes besides standard output: the program's
// output panel listens, tests may too. Every call comes from inside a Lua
// call on the render thread; a listener's exception is caught before it
// could reach Lua, and only costs that one row.
class OutputListener
{
public:
    virtual void written(const char* text, std::size_t size) = 0; // print, io.write
    // context: what ran ("line", "onFrame", "watch", "init"); the message
    // as lastError() gives it.
    virtual void failed(const char* context, const char* message) = 0;
    // A scene call that did nothing: message[reasonAt] begins its reason,
    // after where the call was made and the function's name.
    virtual void refused(const char* context, const char* message, std::size_t reasonAt) = 0;
    virtual void fileRuns(const char* path) = 0; // the watched file starts a run
    virtual void showRequested(bool shown) = 0;  // showOutput(shown)
    virtual void clearRequested() = 0;           // clearOutput()

protected:
    ~OutputListener() = default; // not deleted through this
};

// Each interpreter has its own listener, or none
// (ScriptManager::setOutputListener): what one says never reaches
// another's. The functions below find it from L, any thread of the state.

// What the interpreter tells its listener, if it has one. Nothing escapes.
void tellFailed(lua_State* L, const char* context, const char* message) noexcept;
void tellRefused(lua_State* L, const char* context, const char* message,
                 std::size_t reasonAt) noexcept;
void tellFileRuns(lua_State* L, const char* path) noexcept;
void tellShowRequested(lua_State* L, bool shown) noexcept;
void tellClearRequested(lua_State* L) noexcept;

// Sends on what scripts wrote to standard output (print sends its own): after
// a run, whatever waits in the buffer; when nothing ran (a line that did not
// compile, where only a finalizer may have run), what io.write and the
// write method put there, so that a line that runs nothing does not touch
// the stream.
void flushScriptOutput(lua_State* L, bool ran) noexcept;

// Makes print, io.write and the write method of files tell the listener
// what they write to standard output, after writing it there as before.
// Once per state, after the standard libraries; raises Lua's memory error.
void openOutputCapture(lua_State* L);
