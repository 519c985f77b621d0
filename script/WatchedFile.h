#pragma once

#include "platform/FileStamp.h"

#include <chrono>

struct lua_State;

// The file watch(path) names: it runs now, and again whenever it is saved.
// Its path is kept in the registry, inside Lua's memory ceiling; what is
// kept here is the state of the look. One for each state that has watch().
class WatchedFile
{
public:
    // How often the file's stamp is looked at.
    static constexpr std::chrono::milliseconds kLookInterval{250};

    // context is where the state's owner keeps what the state runs now, as
    // lastError() names it: a file that watch(path) runs at once is "watch"
    // while it runs, and the caller's again after.
    explicit WatchedFile(const char*& context);
    ~WatchedFile();
    WatchedFile(const WatchedFile&) = delete;
    WatchedFile& operator=(const WatchedFile&) = delete;

    // Sets the global watch of L, which finds this file from then on, and
    // until close(). Raises Lua's memory error as the library openers do.
    void open(lua_State* L);
    void close();

    // Whether a look is due and found the file saved since the one before:
    // a stat every kLookInterval, and nothing more in the frames between.
    bool savedSinceLastLook();
    // Loads the watched file, in protected mode: the chunk, or the error
    // (no such file, a syntax error), which has no traceback to show.
    static int load(lua_State* L);
    // Whether a file is watched.
    bool active() const { return mActive; }
    // Set while the file runs: watch(path) inside it only changes what is
    // watched, so that files that watch each other cannot recurse.
    void setRunning(bool running) { mRunning = running; }

    std::chrono::steady_clock::time_point
        nextLook; // public for the benchmark that looks every frame

private:
    static int luaWatch(lua_State* L); // watch(path), watch(nil), watch()
    static WatchedFile* of(lua_State* L);

    const char*& mContext;
    lua_State* mState = nullptr; // the main thread; null until open
    bool mActive = false;
    bool mRunning = false; // the file runs now
    FileStamp mSeen;       // at the last look; the file runs when this changes
};
