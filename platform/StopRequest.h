#pragma once

namespace Ogre
{
class RenderWindow;
}

// Whether the user is asking the program to stop while a line of Lua keeps
// the frame loop from running: Escape or Ctrl+C held down while the
// program has the keyboard, or, where the window system lets it be seen
// without taking it from the queue, a close request for the render window.
// Nothing is taken from any event queue, so the next frame still finds
// Escape held or the request waiting, and ends the program the usual way;
// Ctrl+C stops the line and nothing more.
//
// stopRequested() is asked by the script manager's stop watcher, a thread
// of its own, every few hundredths of a second while a line runs: one
// round trip to the window system, a few tens of microseconds on an idle
// machine and milliseconds on a busy one. A line that ends sooner never
// pays for a look.
//
// What only the thread that runs Lua can see (on Windows, the close
// request, which waits in that thread's own queue; under Wine, the keys
// too, which reach the system only as that thread looks at its queue):
// when there is such a thing, stopSeenOnlyOnTheLuaThread() says so, and
// the stop watcher has the running line call stopRequestedHere() once
// every few hundredths of a second (a hook that runs once); it reads the
// clock, and asks the window system only once the line has run for a
// tenth of a second, and again each time that much more has passed.
//
// Ctrl+C counts however briefly it was pressed: a press between two looks
// is seen at the next. forgetStopKeys(), asked by the watcher while no line
// lasts, drops the presses meant for something else (the console, a short
// onFrame).
bool stopRequested();
void forgetStopKeys();
bool stopSeenOnlyOnTheLuaThread();
void lookForStopFromNow(); // a line starts
bool stopRequestedHere();

// The render window whose focus and close requests count; null for none,
// and then the keys count wherever the keyboard focus is.
void watchForStop(Ogre::RenderWindow* window);

// Escape held down now, while the program has the keyboard: after a stretch
// in which the input library read nothing (the start-up chunk), whether
// the user asked to end. One round trip; the render thread's.
bool escapeHeldNow();

// Whether another program destroyed the render window (on X11, any client
// may): a close request that cannot be refused. From then on the window
// system's complaints about the window end nothing; the program ends the
// usual way at the next frame, and a running line stops as for a close
// request. Never true on Windows, where only the window's own thread can
// destroy it.
bool windowDestroyed();

// The Ctrl+C that stopped a line also reaches the keyboard's queue as a key
// press, which the program reads once the line is over. It stopped the
// line, so it types nothing: the first Ctrl+C read after such a stop is
// taken by takeStopKey(), which says whether the key press is that one. The
// keyboard's reader calls stopKeysRead() after each read of the keyboard;
// a Ctrl+C that comes later than the read after the stop types as any key
// does.
bool takeStopKey();
void stopKeysRead();
