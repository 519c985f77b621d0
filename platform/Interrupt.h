#pragma once

// Ctrl-C from the terminal the program was started from. The handler runs
// as a signal handler: it may read and write lock-free atomics and call
// lua_sethook (which Lua allows from one), nothing else. What handled
// Ctrl-C before is kept, so that passInterruptOn() can hand it over.
//
// On Windows nothing is installed: the C runtime runs a Ctrl-C handler on a
// thread of its own, where lua_sethook would race the interpreter, and the
// program there is a GUI program with no console to press Ctrl-C in.
#include <functional>
#include <thread>

using InterruptHandler = void (*)();
void catchInterrupt(InterruptHandler handler);
void releaseInterrupt(); // Ctrl-C goes to what handled it before again
// From the handler: does what the disposition before ours does (by
// default, ends the program once the handler returns).
void passInterruptOn();

// Ctrl-C for the thread that runs Lua only. The program's entry point
// blocks it first thing, so that every thread started from then on (the
// engine's workers, the graphics driver's) starts with it blocked; once
// the engine has started its threads, the Lua thread takes it again. A
// Ctrl-C that still finds another thread (one started later with the
// signal open) is handed on to the Lua thread by the handler.
void keepInterruptFromNewThreads();
void takeInterruptOnThisThread();

// A thread of the program's own that Ctrl-C is never delivered to: the
// handler calls lua_sethook, which is safe only on the thread running Lua.
// The signal is blocked before the thread starts, so there is no moment in
// which it could land there.
std::thread threadWithoutInterrupt(std::function<void()> body);
