/*
 * Fills in the start-up's configuration step from saved settings, then overrides their size in
 * memory when one was given.
 */
#include "UnattendedVellicor.h"

#include <Ogre.h>

#include <stdexcept>
#include <string>

UnattendedVellicor::UnattendedVellicor(unsigned width, unsigned height)
    : mWidth(width), mHeight(height)
{
}

bool UnattendedVellicor::showConfiguration()
{
    if (!root()->restoreConfig())
        throw std::runtime_error("no usable render settings saved in ogre_d.cfg");
    // One zero is enough to keep the saved size and full-screen choice.
    if (mWidth > 0 && mHeight > 0)
    {
        // Valid only after restoreConfig, which selects the render system; 320 and 240 become "320
        // x 240".
        Ogre::RenderSystem* renderer = root()->getRenderSystem();
        renderer->setConfigOption("Video Mode",
                                  std::to_string(mWidth) + " x " + std::to_string(mHeight));
        renderer->setConfigOption("Full Screen", "No");
    }
    return true;
}
