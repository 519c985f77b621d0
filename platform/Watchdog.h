#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace Ogre
{
class RenderWindow;
}

// Ends the program when its window has stopped answering and the user
// insists, as a desktop offers to end a program that does not answer. Most
// lines that never end are stopped inside Lua and the program goes on (the
// stop guard); this is for what no Lua hook reaches: a finalizer that loops
// (Lua runs finalizers with hooks off), a long call inside C (a
// backtracking string.find, os.execute), and a teardown that does not end.
//
// A thread of its own looks every few hundredths of a second. Once the
// render loop has not come round for a second, Escape held for two seconds
// (while the program's window has the keyboard), or a close request left
// waiting for one, ends the process at once with status 0 and one line on
// standard error, without any teardown. A stop that the guard can make
// takes a tenth of a second, so the watchdog never beats it to it. Once the
// loop has ended, the step of the exit that may run the user's code (the
// finalizers, as the Lua state closes) has a few seconds to complete.
//
// On X11 the thread reads the window's queue on the engine's own
// connection, so the program's entry point makes Xlib safe for threads
// before anything else uses it. On Windows it sees Escape only (the close
// button's click waits for the stuck thread itself).
class Watchdog
{
public:
    explicit Watchdog(Ogre::RenderWindow* window); // starts watching
    ~Watchdog();                                   // stops watching
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void loopCameRound();  // once a frame
    void loopEnded();      // Escape and close requests no longer count: it is ending
    void exitStepStarts(); // a step of the exit that has a few seconds
    void exitStepDone();
    // Before the window and the engine's display connection go: nothing of
    // the window is looked at again (exit steps are still timed).
    void letGoOfWindow();

    class Senses; // what the platform lets the watching thread see

private:
    using Clock = std::chrono::steady_clock;
    void watch();

    std::unique_ptr<Senses> mSenses; // used by the watching thread, under mMutex; null once let go
    std::atomic<Clock::rep> mLastRound; // of the render loop, in Clock ticks
    std::atomic<bool> mLoopEnded{false};
    std::atomic<Clock::rep> mExitDeadline; // 0: no timed step runs
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mQuit = false;  // guarded by mMutex
    std::thread mThread; // last: starts once everything above exists
};
