#pragma once

#include <OgrePrerequisites.h>

#include <vector>

namespace Ogre
{
class OverlaySystem;
}

// One real engine for the whole test process: GL under the test's Xvfb, a
// scene set up the way the program sets it up, and the program's media.
struct Engine
{
    static Ogre::Root* root;
    static Ogre::RenderWindow* window;
    static Ogre::SceneManager* scene;
    static Ogre::Camera* camera;
    static Ogre::OverlaySystem* overlays;

    // Renders one frame; its pixels as 0xRRGGBB, row by row.
    static std::vector<unsigned> frame();
    // Renders one frame and returns the pixel at (x, y) as 0xRRGGBB.
    static unsigned pixelAt(int x, int y);
    // Renders one frame and counts pixels whose colour is not black.
    static int litPixels();

    static int entityCount();
    static int nodeCount(); // scene nodes below the root, the camera's included
    // Removes every entity and node the tests made; the camera stays.
    static void clearObjects();
};
