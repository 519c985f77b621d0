/*
 * Ties a callback to Ogre's frame events through an object's lifetime, and builds panels ready to
 * show on an overlay.
 */
#include "OverlaySupport.h"

#include <OgreRoot.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayContainer.h>
#include <Overlay/OgreOverlayManager.h>

#include <utility>

FrameStartCall::FrameStartCall(std::function<void()> call) : mCall(std::move(call))
{
    Ogre::Root::getSingleton().addFrameListener(this);
}

FrameStartCall::~FrameStartCall()
{
    if (auto* root = Ogre::Root::getSingletonPtr())
        root->removeFrameListener(this);
}

bool FrameStartCall::frameStarted(const Ogre::FrameEvent& /*event*/)
{
    mCall();
    // Returning false would tell Ogre to leave its rendering loop.
    return true;
}

Ogre::OverlayContainer* addRelativePanel(Ogre::Overlay& overlay, const char* name, float left,
                                         float top, float width, float height, const char* material)
{
    auto* panel = static_cast<Ogre::OverlayContainer*>(
        Ogre::OverlayManager::getSingleton().createOverlayElement("Panel", name));
    // The mode decides how the numbers below are read: in relative metrics a width of 0.5 is half
    // the window.
    panel->setMetricsMode(Ogre::GMM_RELATIVE);
    panel->setPosition(left, top);
    panel->setDimensions(width, height);
    panel->setMaterialName(material);
    overlay.add2D(panel);
    return panel;
}
