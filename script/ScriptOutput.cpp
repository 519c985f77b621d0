#include "ScriptOutput.h"

#include "ScriptContext.h"
#include "platform/StandardOutput.h"

#include <lua.hpp>

#include <cstdio>

// Lua unwinds with longjmp: no C++ object with a destructor lives across a
// Lua call that may raise in the functions below, and the listener's calls
// catch everything.

namespace
{
OutputListener* listenerOf(lua_State* L)
{
    const ScriptContext* context = contextOf(L);
    return context ? context->output.listener : nullptr;
}

// io.write or a write method put text on standard output.
void noteWritten(lua_State* L)
{
    if (ScriptContext* context = contextOf(L))
        context->output.written = true;
}

// Tells L's listener, if it has one; out of memory for a row, say, costs
// that row only (standard output has it).
template <typename Call> void tell(lua_State* L, Call&& call) noexcept
{
    OutputListener* listener = listenerOf(L);
    if (!listener)
        return;
    try
    {
        call(*listener);
    }
    catch (...)
    {
    }
}

void tellWritten(lua_State* L, const char* text, std::size_t size) noexcept
{
    tell(L, [&](OutputListener& listener) { listener.written(text, size); });
}

// As the base library's print, tostring on each value, tab-separated, a line
// break and a flush; and the same text to the listener.
int print(lua_State* L)
{
    const int count = lua_gettop(L);
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= count; ++i)
    {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        std::size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        if (!text)
            return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
        if (i > 1)
        {
            std::fwrite("\t", 1, 1, stdout);
            tellWritten(L, "\t", 1);
        }
        std::fwrite(text, 1, length, stdout);
        tellWritten(L, text, length);
        lua_pop(L, 1);
    }
    std::fwrite("\n", 1, 1, stdout);
    std::fflush(stdout);
    tellWritten(L, "\n", 1);
    return 0;
}

bool isStandardOutput(lua_State* L, int index)
{
    const auto* stream = static_cast<luaL_Stream*>(luaL_testudata(L, index, LUA_FILEHANDLE));
    return stream && stream->closef && stream->f == stdout;
}

// The values from first to last that a write put on standard output: text
// and numbers, as the library wrote them.
void tellValues(lua_State* L, int first, int last)
{
    for (int i = first; i <= last; ++i)
    {
        if (lua_type(L, i) != LUA_TSTRING && lua_type(L, i) != LUA_TNUMBER)
            continue;
        std::size_t length = 0;
        const char* text = lua_tolstring(L, i, &length); // a number becomes its text, as written
        tellWritten(L, text, length);
    }
}

// Calls the library's own write (upvalue 1) with the arguments, and returns
// what it returns.
int callOriginal(lua_State* L, int count)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    for (int i = 1; i <= count; ++i)
        lua_pushvalue(L, i);
    lua_call(L, count, LUA_MULTRET);
    return lua_gettop(L) - count;
}

// io.write(...): to the default output file.
int ioWrite(lua_State* L)
{
    const int count = lua_gettop(L);
    const int results = callOriginal(L, count);
    if (results > 0 && lua_toboolean(L, count + 1))
    {
        lua_getfield(L, LUA_REGISTRYINDEX, "_IO_output"); // where io.write writes
        const bool toOutput = isStandardOutput(L, -1);
        lua_pop(L, 1);
        if (toOutput)
        {
            noteWritten(L);
            tellValues(L, 1, count);
        }
    }
    return results;
}

// file:write(...): io.stdout:write among them.
int fileWrite(lua_State* L)
{
    const int count = lua_gettop(L);
    const int results = callOriginal(L, count);
    if (results > 0 && lua_toboolean(L, count + 1) && isStandardOutput(L, 1))
    {
        noteWritten(L);
        tellValues(L, 2, count);
    }
    return results;
}

// Replaces the function at key of the table on top with a closure of body
// over it; leaves the table.
void wrapField(lua_State* L, const char* key, lua_CFunction body)
{
    lua_getfield(L, -1, key);
    if (lua_type(L, -1) != LUA_TFUNCTION)
    {
        lua_pop(L, 1);
        return;
    }
    lua_pushcclosure(L, body, 1);
    lua_setfield(L, -2, key);
}
} // namespace

void flushScriptOutput(lua_State* L, bool ran) noexcept
{
    ScriptContext* context = contextOf(L);
    const bool written = context && context->output.written;
    if (context)
        context->output.written = false;
    if (ran || written)
        flushStandardOutput();
}

void tellFailed(lua_State* L, const char* context, const char* message) noexcept
{
    if (message)
        tell(L, [&](OutputListener& listener) { listener.failed(context, message); });
}

void tellRefused(lua_State* L, const char* context, const char* message,
                 std::size_t reasonAt) noexcept
{
    if (message)
        tell(L, [&](OutputListener& listener) { listener.refused(context, message, reasonAt); });
}

void tellFileRuns(lua_State* L, const char* path) noexcept
{
    if (path)
        tell(L, [&](OutputListener& listener) { listener.fileRuns(path); });
}

void tellShowRequested(lua_State* L, bool shown) noexcept
{
    tell(L, [&](OutputListener& listener) { listener.showRequested(shown); });
}

void tellClearRequested(lua_State* L) noexcept
{
    tell(L, [](OutputListener& listener) { listener.clearRequested(); });
}

// print is the base library's, replaced in its place: no global of the
// program's own.
void openOutputCapture(lua_State* L)
{
    lua_pushglobaltable(L);
    lua_pushcfunction(L, print);
    lua_setfield(L, -2, "print");
    lua_pop(L, 1);
    lua_getglobal(L, "io");
    if (lua_istable(L, -1))
        wrapField(L, "write", ioWrite);
    lua_pop(L, 1);
    luaL_getmetatable(L, LUA_FILEHANDLE);
    if (lua_istable(L, -1))
        wrapField(L, "write", fileWrite);
    lua_pop(L, 1);
}
