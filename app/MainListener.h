#pragma once

#include "script/ProgramState.h"

#include <OgreFrameListener.h>
#include <OgrePrerequisites.h>

#include <memory>

class InputHandler;
class MouseCamera;
class Screenshots;
class ObjectManager;

// A frame that took longer than this (a stall, a breakpoint, a long script)
// is treated as this long, so time-driven updates never jump far.
constexpr Ogre::Real kMaxFrameTime = 0.5f;

// Frame time handed to the per-frame work: capped at kMaxFrameTime, with no
// lower bound.
Ogre::Real clampFrameTime(Ogre::Real dt);

// Drives each frame: window messages, keyboard, scene update, the script's
// onFrame, and the decision to keep rendering. Tells scripts the keys the
// frame saw and the window's frame rate.
class MainListener : public Ogre::FrameListener, public ProgramState
{
public:
    MainListener(Ogre::RenderWindow* window, InputHandler* input, ObjectManager* objects);
    ~MainListener() override;

    bool frameStarted(const Ogre::FrameEvent& event) override;
    bool frameRenderingQueued(const Ogre::FrameEvent& event) override;

    // Between frames: the window's messages and the keyboard, read as a
    // frame reads them (a key may run a console line). True when the next
    // frame should come at once: a key came, or the window was closed.
    bool lookForInput();
    // Whether the last frame may have shown something new: it ran an
    // onFrame or saw a key. A scene nothing changes need not be drawn
    // sixty times a second.
    bool changing() const { return mChanging; }

    bool keyDown(const char* keyName) const override;
    float frameRate() const override;
    void mouse(int& x, int& y) const override;
    bool mouseDown(int button) const override;
    double mouseWheel() const override;
    void setOrbit(bool on) override;
    bool screenshot(const char* path, char* chosen, std::size_t chosenSize, char* reason,
                    std::size_t reasonSize) override;

private:
    InputHandler* mInputHandler;      // not owned
    ObjectManager* mObjectManager;    // not owned
    Ogre::RenderWindow* mWindow;      // not owned; queried for being closed
    bool mChanging = true;            // the last frame ran an onFrame or saw a key
    unsigned long mKeyEventsSeen = 0; // the input's count when the last frame began
    unsigned long mMouseEventsSeen = 0;
    std::unique_ptr<MouseCamera> mMouseCamera;
    std::unique_ptr<Screenshots> mScreenshots;
};
