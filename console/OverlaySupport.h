#pragma once

#include <OgreFrameListener.h>

#include <functional>

namespace Ogre
{
class Overlay;
class OverlayContainer;
} // namespace Ogre

// What the console and the output panel both set up on the engine's overlays.

// A panel on the overlay, placed and sized as shares of the window (0 to 1)
// and drawn in the material; the overlay manager owns it.
Ogre::OverlayContainer* addRelativePanel(Ogre::Overlay& overlay, const char* name, float left,
                                         float top, float width, float height,
                                         const char* material);

// Calls a function as each frame starts, before the frame's overlays are
// drawn, for as long as it lives: the engine's root hears of it as it is
// made, and forgets it as it goes (if the root is still there).
class FrameStartCall : public Ogre::FrameListener
{
public:
    explicit FrameStartCall(std::function<void()> call);
    ~FrameStartCall() override;
    FrameStartCall(const FrameStartCall&) = delete;
    FrameStartCall& operator=(const FrameStartCall&) = delete;

    bool frameStarted(const Ogre::FrameEvent& event) override;

private:
    std::function<void()> mCall;
};
