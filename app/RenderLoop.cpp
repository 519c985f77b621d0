#include "RenderLoop.h"

#include "MouseCamera.h"
#include "RunningProgram.h"
#include "Screenshots.h"
#include "console/DebugConsole.h"
#include "input/InputHandler.h"
#include "input/MouseState.h"
#include "platform/StopRequest.h"
#include "platform/Watchdog.h"
#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"

#include <Bites/OgreWindowEventUtilities.h>
#include <Ogre.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
bool pacedFrames()
{
    const char* unpaced = std::getenv("VELLICOR_UNPACED_FRAMES");
    return !unpaced || std::string(unpaced) != "1";
}

using Clock = FramePacer::Clock;
} // namespace

Ogre::Real clampFrameTime(Ogre::Real dt)
{
    return dt > kMaxFrameTime ? kMaxFrameTime : dt;
}

RenderLoop::RenderLoop(Ogre::Root& root, Ogre::RenderWindow* window, const FrameParts& parts,
                       Watchdog& watchdog)
    : mRoot(root), mWindow(window), mParts(parts), mWatchdog(watchdog), mPaced(pacedFrames()),
      mPacer(displayRefreshRate(window)), mWait(window), mEventsSeen(parts.input.inputEvents())
{
    mRoot.addFrameListener(this);
}

// On the way out of run() or past it with an exception: the error box that
// follows is no frozen window.
RenderLoop::~RenderLoop()
{
    mRoot.removeFrameListener(this);
    mWatchdog.loopEnded();
}

void RenderLoop::run()
{
    mRoot.getRenderSystem()->_initRenderTargets();
    mRoot.clearEventTimes();
    while (!mRoot.endRenderingQueued() && step())
    {
    }
}

// One frame, top to bottom.
bool RenderLoop::step()
{
    mWatchdog.loopCameRound();
    // The input: read while the frame waits to be due, and not again before
    // it is drawn.
    if (!readInput())
        return false;
    // The mouse camera before the lines, so that a sketch that places the
    // camera has the last word; then the scene's own update.
    const Ogre::Real dt = frameTime();
    InputHandler& input = mParts.input;
    const bool shift = input.isKeyDown(OIS::KC_LSHIFT) || input.isKeyDown(OIS::KC_RSHIFT);
    mParts.program.mouseCamera().apply(input.mouse().startFrame(), shift);
    mParts.objects.update(dt);
    // The lines, here alone: those typed since the frame before, a watched
    // file saved since the last look, the handlers of the events read since
    // the frame before, then onFrame.
    mParts.console.runTypedLines();
    const bool ranScript = mParts.scripts.frame(dt);
    // A line may have run long: a window another program destroyed meanwhile
    // (which stopped the line) must not be drawn into.
    if (input.isKeyDown(OIS::KC_ESCAPE) || windowDestroyed() || mWindow->isClosed())
        return false;
    // Drawing, with a picture asked for taken from it (frameRenderingQueued).
    mParts.program.screenshots().beforeRender();
    if (!mRoot.renderOneFrame())
        return false;
    mParts.program.frameDrawn();
    // Pacing: a frame that showed nothing new makes the next a quiet one;
    // one whose onFrame or an event's handler ran may have changed the scene.
    const unsigned long events = input.inputEvents();
    mQuiet = !ranScript && events == mEventsSeen;
    mEventsSeen = events;
    return true;
}

// The keyboard is read every FrameWait::inputLook() while the frame is not
// yet due (on X11 a key shows this much later at most than with no wait), so
// a key ends a quiet wait and shows in the very next frame; but it never
// brings a frame sooner than the display's period after the one before:
// typing draws no more frames than the display shows, and frameRate()
// reads the display's rate while a line is typed.
bool RenderLoop::readInput()
{
    Clock::time_point due = mPaced ? mPacer.nextFrame(Clock::now(), mQuiet) : Clock::now();
    bool woken = false; // by a key message, on Windows
    for (;;)
    {
        if (!readOnce())
            return false;
        const Clock::time_point now = Clock::now();
        if (now >= due)
            break;
        if (woken || mParts.input.inputEvents() != mEventsSeen)
        {
            std::this_thread::sleep_until(std::min(due, mPacer.nextFrame(now)));
            break;
        }
        woken = mWait.until(std::min(due, now + FrameWait::inputLook()));
    }
    if (mPaced)
        mPacer.frameStarts(Clock::now());
    return true;
}

bool RenderLoop::readOnce()
{
    if (windowDestroyed()) // by another program: a close request, before the pump takes its news
        return false;
    OgreBites::WindowEventUtilities::messagePump(); // delivers close requests
    // A close request taken from the queue is seen by nothing but this: a
    // line or an onFrame that runs now and never ends would be stopped by
    // the guard only for a request still waiting, so none runs.
    if (mWindow->isClosed())
        return false;
    mParts.input.capture();
    return true;
}

Ogre::Real RenderLoop::frameTime()
{
    const Clock::time_point now = Clock::now();
    const Ogre::Real dt =
        mFramed ? std::chrono::duration<Ogre::Real>(now - mLastFrame).count() : Ogre::Real(0);
    mLastFrame = now;
    mFramed = true;
    return clampFrameTime(dt);
}

bool RenderLoop::frameRenderingQueued(const Ogre::FrameEvent& /*event*/)
{
    mParts.program.screenshots().afterRender();
    return true;
}
