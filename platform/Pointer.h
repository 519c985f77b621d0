#pragma once

namespace Ogre
{
class RenderWindow;
}

// Where the pointer is, in pixels from the render window's top-left corner;
// outside the window the numbers lie outside its size. False when the
// desktop cannot tell (another screen, no display).
bool pointerPosition(Ogre::RenderWindow* window, int& x, int& y);

// Where the pointer is on the desktop, and putting it back there: the
// input library moves it into the window when it opens the mouse.
bool pointerOnDesktop(int& x, int& y);
void movePointerOnDesktop(int x, int y);
