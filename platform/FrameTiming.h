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

// Waits between frames, and wakes early for a key: the frame that follows
// a key pressed or let go in the window starts at once, so a wait never
// delays what a key does.
class FrameWait
{
public:
    explicit FrameWait(Ogre::RenderWindow* window);
    ~FrameWait();
    FrameWait(const FrameWait&) = delete;
    FrameWait& operator=(const FrameWait&) = delete;

    // Returns when the time has come (to about a millisecond) or a key
    // event reaches the window, whichever is first; at once for a time
    // that has passed. True when a key came since the last wait.
    bool until(std::chrono::steady_clock::time_point when);

private:
    struct Watch; // the platform's way to hear keys
    std::unique_ptr<Watch> mWatch;
};
