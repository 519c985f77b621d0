#include "RenderLoop.h"

#include "MainListener.h"
#include "input/InputHandler.h"
#include "platform/StopRequest.h"
#include "platform/Watchdog.h"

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
} // namespace

RenderLoop::RenderLoop(Ogre::Root& root, Ogre::RenderWindow* window, InputHandler& input,
                       const MainListener& frames, Watchdog& watchdog)
    : mRoot(root), mWindow(window), mInput(input), mFrames(frames), mWatchdog(watchdog),
      mPaced(pacedFrames()), mPacer(displayRefreshRate(window)), mWait(window)
{
}

// On the way out of run() or past it with an exception: the error box that
// follows is no frozen window.
RenderLoop::~RenderLoop()
{
    mWatchdog.loopEnded();
}

void RenderLoop::run()
{
    mRoot.getRenderSystem()->_initRenderTargets();
    mRoot.clearEventTimes();
    mEventsSeen = mInput.inputEvents();
    while (!mRoot.endRenderingQueued())
    {
        if (mPaced)
            waitForFrame();
        mWatchdog.loopCameRound();
        if (!mRoot.renderOneFrame())
            break;
        const unsigned long events = mInput.inputEvents();
        mQuiet = !mFrames.ranOnFrame() && events == mEventsSeen;
        mEventsSeen = events;
    }
}

// The keyboard is read every FrameWait::inputLook() while the frame is not
// yet due (on X11 a key shows this much later at most than with no wait), so
// a key ends a quiet wait and shows in the very next frame; but it never
// brings a frame sooner than the display's period after the one before:
// typing draws no more frames than the display shows, and frameRate()
// reads the display's rate while a line is typed.
void RenderLoop::waitForFrame()
{
    FramePacer::Clock::time_point due = mPacer.nextFrame(FramePacer::Clock::now(), mQuiet);
    while (FramePacer::Clock::now() < due)
    {
        const bool woken =
            mWait.until(std::min(due, FramePacer::Clock::now() + FrameWait::inputLook()));
        if (lookForInput() || woken)
        {
            due = std::min(due, mPacer.nextFrame(FramePacer::Clock::now()));
            std::this_thread::sleep_until(due);
            break;
        }
    }
    mPacer.frameStarts(FramePacer::Clock::now());
}

bool RenderLoop::lookForInput()
{
    if (windowDestroyed())
        return true; // the frame sees it first, and ends
    OgreBites::WindowEventUtilities::messagePump();
    if (mWindow->isClosed())
        return true; // the frame sees it first, and ends
    mInput.capture();
    return mInput.inputEvents() != mEventsSeen;
}
