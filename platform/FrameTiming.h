#pragma once

#include <chrono>
#include <memory>

namespace Ogre
{
class RenderWindow;
}

// How often the display the window is on shows a new picture, in Hz; 0
// when the system does not say.
double displayRefreshRate(Ogre::RenderWindow* window);

// Waits between frames. On Windows a key message for the window ends the
// wait early; on X11 it is a plain sleep.
class FrameWait
{
public:
    explicit FrameWait(Ogre::RenderWindow* window);
    ~FrameWait();
    FrameWait(const FrameWait&) = delete;
    FrameWait& operator=(const FrameWait&) = delete;

    // Returns when the time has come (to about a millisecond), or on
    // Windows when a key message waits; at once for a time that has
    // passed. True when a key ended the wait.
    bool until(std::chrono::steady_clock::time_point when);

    // How often the keyboard is read while a frame waits: on X11 the wait
    // is a plain sleep, so often; on Windows a key message ends the wait
    // itself, and each look costs a call into the input library.
    static std::chrono::milliseconds inputLook();

private:
    struct Watch; // what the platform needs to wait
    std::unique_ptr<Watch> mWatch;
};
