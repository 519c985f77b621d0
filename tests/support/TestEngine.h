#pragma once

#include <OgrePrerequisites.h>

#include <string>
#include <vector>

namespace Ogre
{
class OverlaySystem;
}

// One real engine for a whole test, benchmark or fuzz process: GL under the
// process's own Xvfb, a scene set up the way the program sets it up, and the
// program's media from its working folder.
struct Engine
{
    static Ogre::Root* root;
    static Ogre::RenderWindow* window;
    static Ogre::SceneManager* scene;
    static Ogre::Camera* camera;
    static Ogre::OverlaySystem* overlays;

    // Brings the engine up with media from binDir; throws on failure.
    static void start(const std::string& binDir, unsigned width = 320, unsigned height = 240,
                      const std::string& logFile = "engine-tests.log");
    static void stop(); // releases the script manager, overlays and root

    // Renders one frame; its pixels as 0xRRGGBB, row by row.
    static std::vector<unsigned> frame();
    // Renders one frame and returns the pixel at (x, y) as 0xRRGGBB.
    static unsigned pixelAt(int x, int y);
    // Renders one frame and counts pixels whose colour is not black.
    static int litPixels();

    static int entityCount();
    static int nodeCount(); // scene nodes below the root, the camera's included
    // Removes every entity and node made since start; the camera stays.
    static void clearObjects();
};
