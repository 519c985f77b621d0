#include "MainListener.h"

#include "MouseCamera.h"
#include "Screenshots.h"
#include "input/InputHandler.h"
#include "input/MouseState.h"
#include "platform/StopRequest.h"
#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"

#include <Bites/OgreWindowEventUtilities.h>
#include <OgreRenderWindow.h>

#include <cstdio>
#include <string>

Ogre::Real clampFrameTime(Ogre::Real dt)
{
    return dt > kMaxFrameTime ? kMaxFrameTime : dt;
}

MainListener::MainListener(Ogre::RenderWindow* window, InputHandler* input, ObjectManager* objects,
                           ScriptManager& scripts)
    : mInputHandler(input), mObjectManager(objects), mScripts(scripts), mWindow(window),
      mMouseCamera(std::make_unique<MouseCamera>(window, objects)),
      mScreenshots(std::make_unique<Screenshots>(window))
{
}

MainListener::~MainListener() = default;

bool MainListener::frameStarted(const Ogre::FrameEvent& event)
{
    if (windowDestroyed()) // by another program: a close request, before the pump takes its news
        return false;
    OgreBites::WindowEventUtilities::messagePump(); // delivers close requests
    // A close request taken from the queue is seen by nothing but this: a
    // line or an onFrame that runs now and never ends would be stopped by
    // the guard only for a request still waiting, so none runs.
    if (mWindow->isClosed())
        return false;
    const Ogre::Real dt = clampFrameTime(event.timeSinceLastFrame);
    mInputHandler->capture(); // may run console lines
    // Before onFrame, so that a sketch that places the camera has the last word.
    const bool shift =
        mInputHandler->isKeyDown(OIS::KC_LSHIFT) || mInputHandler->isKeyDown(OIS::KC_RSHIFT);
    mMouseCamera->apply(mInputHandler->mouse().startFrame(), shift);
    mObjectManager->update(dt);
    mRanOnFrame = mScripts.frame(dt); // the script's onFrame, if it has one
    mScreenshots->beforeRender();
    if (mInputHandler->isKeyDown(OIS::KC_ESCAPE))
        return false;
    return !mWindow->isClosed();
}

// After the scene is drawn and before it is shown: a frame asked for is
// read back here.
bool MainListener::frameRenderingQueued(const Ogre::FrameEvent& /*event*/)
{
    mScreenshots->afterRender();
    return true;
}

bool MainListener::keyDown(const char* keyName) const
{
    return mInputHandler->isKeyDown(keyName);
}

float MainListener::frameRate() const
{
    return mWindow->getStatistics().lastFPS; // the engine counts the frames of each second
}

void MainListener::mouse(int& x, int& y) const
{
    const MouseState::Frame& frame = mInputHandler->mouse().frame();
    x = frame.x;
    y = frame.y;
}

bool MainListener::mouseDown(int button) const
{
    return button >= 1 && button <= MouseState::kButtons &&
           mInputHandler->mouse().frame().down[button - 1];
}

double MainListener::mouseWheel() const
{
    return mInputHandler->mouse().frame().wheel;
}

void MainListener::setOrbit(bool on)
{
    mMouseCamera->setEnabled(on);
}

bool MainListener::screenshot(const char* path, char* chosen, std::size_t chosenSize, char* reason,
                              std::size_t reasonSize)
{
    std::string taken, why;
    const bool claimed = mScreenshots->request(path, taken, why);
    const std::string& text = claimed ? taken : why;
    char* out = claimed ? chosen : reason;
    const std::size_t size = claimed ? chosenSize : reasonSize;
    if (size > 0)
        std::snprintf(out, size, "%s", text.c_str());
    return claimed;
}
