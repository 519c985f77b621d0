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
// request waiting, and ends the program the usual way. Each call asks the
// window system, a round trip: call it every so often, not at every step.
bool stopRequested();

// The render window whose focus and close requests count; null for none,
// and then Escape counts wherever the keyboard focus is.
void watchForStop(Ogre::RenderWindow* window);
