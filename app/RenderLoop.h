#pragma once

#include "FramePacer.h"
#include "platform/FrameTiming.h"

#include <OgrePrerequisites.h>

class InputHandler;
class MainListener;
class Watchdog;

// The render loop: the engine's frames, one after another, each paced to
// the display (FramePacer.h), until one of them ends the program. Made once
// start-up is complete and gone before teardown begins; it tells the
// watchdog that it comes round, and when it has ended.
//
// The wait for a paced frame comes before the frame reads the keyboard, so
// a key pressed during it shows in the frame that follows: the keyboard is
// read every FrameWait::inputLook() while the frame is not yet due, and a key ends a
// quiet wait (on Windows a key also ends the wait itself), though never
// sooner than the display's period after the frame before. A frame that can show
// nothing new, because the one before ran no onFrame and saw no key and no
// mouse event (the mouse camera moves only then), is a quiet one and comes later.
// VELLICOR_UNPACED_FRAMES=1 turns the pacing off, for benchmarks that measure how fast frames can
// come.
class RenderLoop
{
public:
    RenderLoop(Ogre::Root& root, Ogre::RenderWindow* window, InputHandler& input,
               const MainListener& frames, Watchdog& watchdog);
    ~RenderLoop(); // the watchdog hears that the loop has ended
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    // Renders frames until a frame ends the program.
    void run();

private:
    void waitForFrame();
    // Between frames: the window's messages and the keyboard, read as a
    // frame reads them (a key may run a console line). True when the next
    // frame should come at once: a key or the mouse came, or the window was
    // closed.
    bool lookForInput();

    Ogre::Root& mRoot;
    Ogre::RenderWindow* mWindow; // not owned
    InputHandler& mInput;
    const MainListener& mFrames; // whether the last frame ran an onFrame
    Watchdog& mWatchdog;
    const bool mPaced;
    FramePacer mPacer;
    FrameWait mWait;
    bool mQuiet = false;           // the frame before showed nothing new
    unsigned long mEventsSeen = 0; // the input's count of keys and mouse after the last frame
};
