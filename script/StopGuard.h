#pragma once

struct lua_State;

// Stopping a running line: Ctrl-C, Escape held and a close request for the
// window end what a state runs, at its next instruction, call or return.

// While any state may run lines, Ctrl-C's handler is installed; each call of
// the first is undone by one of the second, and the handler goes with the
// last.
void holdStopSignal();
void releaseStopSignal();

// Around every run of L: armed, a stop ends the run with "interrupted!";
// disarmed, L runs no hook at all.
void armStopGuard(lua_State* L);
void disarmStopGuard(lua_State* L);
