#pragma once

struct lua_State;

// Stopping a running line: Ctrl-C, Escape or Ctrl+C on the keyboard, a
// close request for the window and its destruction end what a state runs,
// at its next instruction, call or return.

// While any state may run lines, Ctrl-C's handler is installed and the
// stop watcher's thread runs; each call of the first is undone by one of
// the second, and both go with the last.
void holdStopSignal();
void releaseStopSignal();

// Around every run of L: armed, a stop ends the run with "interrupted!";
// disarmed, L runs no hook at all. Armed, L runs no hook either until a
// stop is asked for.
void armStopGuard(lua_State* L);
void disarmStopGuard(lua_State* L);

// coroutine.create and coroutine.wrap of L make coroutines that a stop
// reaches too. Raises Lua's memory error as the library openers do.
void guardCoroutines(lua_State* L);

// Whether the running line has been asked to stop.
bool runAskedToStop();
// The stop was recorded where it struck (a watched file that the line ran):
// the line it ends as well keeps that record. Forgotten as a run starts.
void noteStopRecorded();
bool stopRecordedWhereItStruck();
