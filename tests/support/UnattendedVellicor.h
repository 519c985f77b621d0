#pragma once

#include "app/Vellicor.h"

// The program's own start-up with nobody at the dialog: the render settings
// the dialog saved last in ogre_d.cfg are restored, as the engine's own
// application context restores them. Every other step, the window's
// opening among them, is the program's. A window size, when given,
// replaces the saved one.
class UnattendedVellicor : public Vellicor
{
public:
    UnattendedVellicor() = default;
    UnattendedVellicor(unsigned width, unsigned height);

    using Vellicor::camera;
    using Vellicor::overlaySystem;
    using Vellicor::releaseProgramParts;
    using Vellicor::root;
    using Vellicor::sceneManager;
    using Vellicor::scripts;
    using Vellicor::window;

protected:
    bool showConfiguration() override; // throws when no settings were saved

private:
    unsigned mWidth = 0, mHeight = 0; // 0: the saved size
};
