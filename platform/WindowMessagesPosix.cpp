#include "WindowMessages.h"

#include <Bites/OgreWindowEventUtilities.h>

// On X11 the pump reads the window's events itself once it knows the window.
void routeWindowMessages(Ogre::RenderWindow* window)
{
    OgreBites::WindowEventUtilities::_addRenderWindow(window);
}
