#pragma once

#include <OgreFrameListener.h>
#include <OgrePrerequisites.h>

class InputHandler;
class ObjectManager;

// A frame that took longer than this (a stall, a breakpoint, a long script)
// is treated as this long, so time-driven updates never jump far.
constexpr Ogre::Real kMaxFrameTime = 0.5f;

// Frame time handed to the per-frame work: capped at kMaxFrameTime, with no
// lower bound.
Ogre::Real clampFrameTime(Ogre::Real dt);

// Drives each frame: window messages, keyboard, scene update, the script's
// onFrame, and the decision to keep rendering.
class MainListener : public Ogre::FrameListener
{
public:
    MainListener(Ogre::RenderWindow* window, InputHandler* input, ObjectManager* objects);
    ~MainListener() override;

    bool frameStarted(const Ogre::FrameEvent& event) override;

private:
    InputHandler* mInputHandler;   // not owned
    ObjectManager* mObjectManager; // not owned
    Ogre::RenderWindow* mWindow;   // not owned; queried for being closed
};
