#pragma once

namespace Ogre
{
class RenderWindow;
}

// Hands the render window's messages to the engine's message pump, so that
// a close request from the user or the desktop ends up in isClosed().
void routeWindowMessages(Ogre::RenderWindow* window);
