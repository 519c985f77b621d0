#pragma once

#include "input/MouseState.h"

#include <OgrePrerequisites.h>

class ObjectManager;

// The mouse camera: a left drag turns the camera round its focus (the
// point of its last lookAt), a right drag, or a left one with Shift, slides
// both, the wheel moves it towards or away from the focus. It moves the
// camera's node through the object manager, as the scene functions do, and
// does nothing while the node hangs under another.
class MouseCamera
{
public:
    MouseCamera(Ogre::RenderWindow* window, ObjectManager* objects);

    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool enabled() const { return mEnabled; }

    // Moves the camera by what the frame's mouse did; true when it moved.
    bool apply(const MouseState::Frame& mouse, bool shiftHeld);

private:
    Ogre::RenderWindow* mWindow; // not owned; its viewport's camera is turned
    ObjectManager* mObjects;     // not owned
    bool mEnabled = true;
};
