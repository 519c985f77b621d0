#pragma once

struct lua_State;
struct ScriptContext;

// The file watch(path) names: it runs now, and again whenever it is saved.
// Its path is kept in the registry, inside Lua's memory ceiling; the state
// of the look is the interpreter's context's (ScriptContext.h), which
// watch() finds from the state it is called in.

// Sets the global watch of L. Raises Lua's memory error as the library
// openers do.
void openWatch(lua_State* L);

// Whether a look is due and found the file saved since the one before: a
// stat every WatchedFile::kLookInterval, and nothing more in the frames
// between.
bool watchedFileSaved(ScriptContext& context);

// Loads the watched file, in protected mode: the chunk, or the error (no
// such file, a syntax error), which has no traceback to show.
int loadWatchedFile(lua_State* L);
