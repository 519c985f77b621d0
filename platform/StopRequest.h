#pragma once

namespace Ogre
{
class RenderWindow;
}

// Whether the user is asking the program to stop while a line of Lua keeps
// the frame loop from running: Escape held down while the program has the
// keyboard, or, where the window system lets it be seen without taking it
// from the queue, a close request for the render window. Nothing is taken
// from any event queue, so the next frame still finds the key held or the
// request waiting, and ends the program the usual way.
//
// Asking the window system is a round trip, a few tens of microseconds on
// an idle machine and milliseconds on a busy one, so the answer is asked
// for only once the line has run for a tenth of a second, and again each
// time that much more has passed; in between stopRequested() only reads
// the clock and says no. A line that ends sooner never pays for a look.
void lookForStopFromNow(); // a line starts
bool stopRequested();      // cheap: call it as often as every few thousand steps

// The render window whose focus and close requests count; null for none,
// and then Escape counts wherever the keyboard focus is.
void watchForStop(Ogre::RenderWindow* window);
