#pragma once

#include <OgrePrerequisites.h>

#include <cstddef>
#include <string>
#include <vector>

namespace Ogre
{
class OverlaySystem;
}
class ScriptManager;

// One real engine for a whole test, benchmark or fuzz process, brought up
// by the program's own start-up (UnattendedVellicor) in the program's
// working folder, under the process's own Xvfb. The program's console,
// scene objects and RunningProgram are made and released again, so that
// each test makes the parts it tests; the engine stays as the program set
// it up: its scene manager, "PlayerCam" on its node, viewport, overlay
// system and resource groups.
struct Engine
{
    static Ogre::Root* root;
    static Ogre::RenderWindow* window;
    static Ogre::SceneManager* scene;
    static Ogre::Camera* camera;
    static Ogre::OverlaySystem* overlays;

    // Makes binDir the working folder and starts there, the window this
    // size, the engine's log in logFile (relative to the folder the process
    // started in) and nowhere else; throws on failure.
    static void start(const std::string& binDir, unsigned width = 320, unsigned height = 240,
                      const std::string& logFile = "engine-tests.log");
    static void stop(); // releases the script manager, overlays and root

    // The script manager the parts under test share, as the program's parts
    // share the program's: made on first use with the program's memory
    // ceiling; null from existingScripts() before that. releaseScripts()
    // closes it, and the next use makes a new one.
    static ScriptManager* scripts();
    static ScriptManager* existingScripts();
    static void releaseScripts();

    // Renders one frame; its pixels as 0xRRGGBB, row by row.
    static std::vector<unsigned> frame();
    // Renders one frame and returns the pixel at (x, y) as 0xRRGGBB.
    static unsigned pixelAt(int x, int y);
    // Renders one frame and counts pixels whose colour is not black.
    static int litPixels();

    static int entityCount();
    static int nodeCount();             // scene nodes below the root, the camera's included
    static std::size_t materialCount(); // every material the engine holds, loaded or not
    // Removes every entity and node made since start; the camera stays.
    static void clearObjects();
};
