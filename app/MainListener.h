#pragma once

#include "script/ProgramState.h"

#include <OgreFrameListener.h>
#include <OgrePrerequisites.h>

#include <memory>

class InputHandler;
class MouseCamera;
class Screenshots;
class ObjectManager;
class ScriptManager;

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
    MainListener(Ogre::RenderWindow* window, InputHandler* input, ObjectManager* objects,
                 ScriptManager& scripts);
    ~MainListener() override;

    bool frameStarted(const Ogre::FrameEvent& event) override;
    bool frameRenderingQueued(const Ogre::FrameEvent& event) override;

    // Whether the last frame ran an onFrame function: the render loop draws
    // a scene nothing changes less often.
    bool ranOnFrame() const { return mRanOnFrame; }

    bool keyDown(const char* keyName) const override;
    float frameRate() const override;
    void mouse(int& x, int& y) const override;
    bool mouseDown(int button) const override;
    double mouseWheel() const override;
    void setOrbit(bool on) override;
    bool screenshot(const char* path, char* chosen, std::size_t chosenSize, char* reason,
                    std::size_t reasonSize) override;

private:
    InputHandler* mInputHandler;   // not owned
    ObjectManager* mObjectManager; // not owned
    ScriptManager& mScripts;       // not owned
    Ogre::RenderWindow* mWindow;   // not owned; queried for being closed
    bool mRanOnFrame = false;      // in the last frame
    std::unique_ptr<MouseCamera> mMouseCamera;
    std::unique_ptr<Screenshots>
        mScreenshots; // asked for by screenshot(), kept from the next frame
};
