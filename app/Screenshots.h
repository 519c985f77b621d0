#pragma once

#include <OgrePrerequisites.h>

#include <cstddef>
#include <string>
#include <vector>

// Pictures of the scene as PNG files, taken from the next frame drawn,
// with the overlays (the console, any panel) left out of that one frame.
class Screenshots
{
public:
    explicit Screenshots(Ogre::RenderWindow* window) : mWindow(window) {}

    // Claims the path for the next frame, or with none the first
    // vellicor-NNNN.png of the working folder not yet there. The file is
    // made at once (empty until the frame is drawn), so that a path that
    // cannot be written is refused now and a second request takes the next
    // number. The path, or false and why not.
    bool request(const char* path, std::string& chosen, std::string& reason);

    void beforeRender(); // hides the overlays for a frame that is to be kept
    void afterRender();  // writes that frame, before it is shown, and shows them again

private:
    Ogre::RenderWindow* mWindow;     // not owned
    std::vector<std::string> mPaths; // claimed, to be written from the next frame
    bool mHidden = false;            // the overlays are off for this frame
};
