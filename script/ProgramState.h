#pragma once

#include "SketchEvent.h"

#include <cstddef>
#include <vector>

// What a script may read of the running program besides its scene: the
// keyboard and the mouse as the frame saw them, and how fast frames come;
// and what it may ask of it: the mouse camera on or off, a screenshot; and
// the events its handlers hear. The program's
// RunningProgram (app/) answers; nothing in it is Lua's.
class ProgramState
{
public:
    // Whether the key of that name (LÖVE's key names: "a", "space",
    // "lshift", "f1") is held; false for a name that is no key.
    virtual bool keyDown(const char* keyName) const = 0;
    // Frames per second over the last whole second; 0 before the first.
    virtual float frameRate() const = 0;

    // The pointer in window pixels from the top left, its last place
    // inside the window while it is outside.
    virtual void mouse(int& x, int& y) const { x = y = 0; }
    // Whether the button (1 left, 2 right, 3 middle) is held, or was
    // pressed since the frame before; false for any other number.
    virtual bool mouseDown(int /*button*/) const { return false; }
    // How far the wheel turned since the frame before, in notches, up positive.
    virtual double mouseWheel() const { return 0; }
    // Turns the mouse camera on or off.
    virtual void setOrbit(bool /*on*/) {}
    // Asks for the next frame as a PNG at path (null: the next numbered
    // name); the path taken, or false and why not, each cut to its buffer.
    virtual bool screenshot(const char* /*path*/, char* /*chosen*/, std::size_t /*chosenSize*/,
                            char* reason, std::size_t reasonSize);

    // ---- Names, the clock and the size: the names keyDown takes, and the
    // sketch's window, frames and time.
    // Whether keyDown knows the name; a program without a keyboard knows all.
    virtual bool keyKnown(const char* /*keyName*/) const { return true; }
    // For a name keyDown does not know, the known names nearest it (at most
    // `most`, into out; they last as long as the program); how many.
    virtual std::size_t nearestKeyNames(const char* /*keyName*/, const char** /*out*/,
                                        std::size_t /*most*/) const
    {
        return 0;
    }
    // The render window's size in pixels, as it is now.
    virtual void windowSize(int& width, int& height) const { width = height = 0; }
    // The frames drawn since start.
    virtual unsigned long frameCount() const { return 0; }
    // Seconds since start, by a clock that only goes forward (not the
    // processor's time).
    virtual double secondsSinceStart() const { return 0; }
    // The events for the sketch's handlers (EventHandlers.h): those since
    // the last call, in the order they came, replacing what events held.
    virtual void takeEvents(std::vector<SketchEvent>& events) { events.clear(); }

protected:
    ~ProgramState() = default; // not deleted through this
};

// A program without a window takes no pictures.
inline bool ProgramState::screenshot(const char*, char*, std::size_t, char* reason,
                                     std::size_t reasonSize)
{
    if (reasonSize > 0)
        reason[0] = '\0';
    return false;
}
