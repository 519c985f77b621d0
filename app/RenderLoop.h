#pragma once

#include "FramePacer.h"
#include "platform/FrameTiming.h"

#include <OgreFrameListener.h>
#include <OgrePrerequisites.h>

class DebugConsole;
class InputHandler;
class ObjectManager;
class RunningProgram;
class ScriptManager;
class Watchdog;

// A frame that took longer than this (a stall, a breakpoint, a long script)
// is treated as this long, so time-driven updates never jump far.
constexpr Ogre::Real kMaxFrameTime = 0.5f;

// Frame time handed to the per-frame work: capped at kMaxFrameTime, with no
// lower bound.
Ogre::Real clampFrameTime(Ogre::Real dt);

// What a frame works on; none of it is the loop's.
struct FrameParts
{
    InputHandler& input;
    DebugConsole& console; // the lines typed, run with the frame's other lines
    ObjectManager& objects;
    ScriptManager& scripts;
    RunningProgram& program; // the mouse camera, and the pictures asked for
};

// The render loop: frames one after another until one of them ends the
// program (Escape held, the window closed). Each frame is one step, in this
// order: the input, read while the frame waits to be due (FramePacer.h) and
// nowhere else, with the window's messages; the mouse camera; the scene's
// update; the script's lines (a watched file saved, the event handlers, then
// onFrame); drawing, with the picture a script asked for taken from it; and
// whether the next frame is a quiet one. Made once start-up is complete and
// gone before teardown begins; it tells the watchdog that it comes round,
// and when it has ended.
//
// The keyboard is read every FrameWait::inputLook() while the frame is not
// yet due, so a key pressed meanwhile shows in the frame that follows; a
// read that brings a key or the mouse ends a quiet wait (on Windows a key
// also ends the wait itself), though the frame never comes sooner than the
// display's period after the frame before, and what comes in that last
// stretch is the next frame's. A console line runs as its Enter is read. A
// frame that can show nothing new, because the one before ran no onFrame
// and no handler and saw no key and no mouse event (the mouse camera moves
// only then), is a quiet one and comes later. VELLICOR_UNPACED_FRAMES=1
// turns the pacing off (the input is read once, at once), for benchmarks
// that measure how fast frames can come.
class RenderLoop : private Ogre::FrameListener
{
public:
    RenderLoop(Ogre::Root& root, Ogre::RenderWindow* window, const FrameParts& parts,
               Watchdog& watchdog);
    ~RenderLoop() override; // the watchdog hears that the loop has ended
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    // Renders frames until a frame ends the program.
    void run();
    // One frame; false when it ends the program.
    bool step();

private:
    // The frame's input, read as it comes until the frame is due; false
    // when the window was closed or destroyed.
    bool readInput();
    // One read of the window's messages, then the keyboard and the mouse
    // (a key may run a console line); false, and no read, for a closed
    // window.
    bool readOnce();
    Ogre::Real frameTime(); // since the frame before, capped
    // After the scene is drawn and before it is shown: a frame asked for is
    // read back here.
    bool frameRenderingQueued(const Ogre::FrameEvent& event) override;

    Ogre::Root& mRoot;
    Ogre::RenderWindow* mWindow; // not owned
    FrameParts mParts;
    Watchdog& mWatchdog;
    const bool mPaced;
    FramePacer mPacer;
    FrameWait mWait;
    bool mQuiet = false;           // the frame before showed nothing new
    unsigned long mEventsSeen = 0; // the input's count of keys and mouse after the last frame
    FramePacer::Clock::time_point mLastFrame; // when the frame before ran its lines
    bool mFramed = false;                     // false: no frame before
};
