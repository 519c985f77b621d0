#pragma once

struct lua_State;
struct StopState;

// Stopping a running line: Ctrl-C, Escape or Ctrl+C on the keyboard, a
// close request for the window and its destruction end what a state runs,
// at its next instruction, call or return.

// While any state may run lines, Ctrl-C's handler is installed and the
// stop watcher's thread runs; each call of the first is undone by one of
// the second, and both go with the last.
void holdStopSignal();
void releaseStopSignal();

// Around every run of L (a state of ScriptContext.h): armed, a stop ends
// the run with "interrupted!"; disarmed, L runs no hook at all. Armed, L
// runs no hook either until a stop is asked for. A stop reaches the run
// armed last: a run armed inside another (a line of one interpreter that
// runs a line of another) is the one stopped, and the one around it goes
// on, to be stopped in its turn once the inner run is disarmed. arm
// returns the run it went inside of, for disarm to give back.
struct OuterRun
{
    StopState* stop; // null: none
    unsigned run;
};
OuterRun armStopGuard(lua_State* L);
void disarmStopGuard(lua_State* L, OuterRun outer);

// coroutine.create and coroutine.wrap of L make coroutines that a stop
// reaches too. Raises Lua's memory error as the library openers do.
void guardCoroutines(lua_State* L);

// Whether the line L runs has been asked to stop.
bool runAskedToStop(lua_State* L);
// The stop was recorded where it struck (a watched file that the line ran):
// the line it ends as well keeps that record. Forgotten as a run starts.
void noteStopRecorded(lua_State* L);
bool stopRecordedWhereItStruck(lua_State* L);
