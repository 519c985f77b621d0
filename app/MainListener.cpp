#include "MainListener.h"

#include "input/InputHandler.h"
#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"

#include <Bites/OgreWindowEventUtilities.h>
#include <OgreRenderWindow.h>

Ogre::Real clampFrameTime(Ogre::Real dt)
{
    return dt > kMaxFrameTime ? kMaxFrameTime : dt;
}

MainListener::MainListener(Ogre::RenderWindow* window, InputHandler* input, ObjectManager* objects,
                           ScriptManager& scripts)
    : mInputHandler(input), mObjectManager(objects), mScripts(scripts), mWindow(window)
{
}

MainListener::~MainListener() = default;

bool MainListener::frameStarted(const Ogre::FrameEvent& event)
{
    OgreBites::WindowEventUtilities::messagePump(); // delivers close requests
    // A close request taken from the queue is seen by nothing but this: a
    // line or an onFrame that runs now and never ends would be stopped by
    // the guard only for a request still waiting, so none runs.
    if (mWindow->isClosed())
        return false;
    const Ogre::Real dt = clampFrameTime(event.timeSinceLastFrame);
    mInputHandler->capture(); // may run console lines
    mObjectManager->update(dt);
    mRanOnFrame = mScripts.frame(dt); // the script's onFrame, if it has one
    if (mInputHandler->isKeyDown(OIS::KC_ESCAPE))
        return false;
    return !mWindow->isClosed();
}

bool MainListener::keyDown(const char* keyName) const
{
    return mInputHandler->isKeyDown(keyName);
}

float MainListener::frameRate() const
{
    return mWindow->getStatistics().lastFPS; // the engine counts the frames of each second
}
