#include "TestEngine.h"

#include "UnattendedVellicor.h"
#include "app/EngineLog.h"

#include <Ogre.h>

#include <filesystem>
#include <stdexcept>

Ogre::Root* Engine::root = nullptr;
Ogre::RenderWindow* Engine::window = nullptr;
Ogre::SceneManager* Engine::scene = nullptr;
Ogre::Camera* Engine::camera = nullptr;
Ogre::OverlaySystem* Engine::overlays = nullptr;

namespace
{
// Made by start and released by stop only: a process that never stops the
// engine (a fuzz target) must not tear it down among its static objects at
// exit, after the parts that use it are gone.
EngineLog* sLogs = nullptr;
UnattendedVellicor* sProgram = nullptr;
} // namespace

void Engine::start(const std::string& binDir, unsigned width, unsigned height,
                   const std::string& logFile)
{
    namespace fs = std::filesystem;
    const std::string log = fs::absolute(logFile).string();
    fs::current_path(binDir); // the resource list names its folders relative to it
    // The program keeps a log that exists already, rather than writing
    // "Ogre.log" into its working folder.
    sLogs = new EngineLog(log);
    sProgram = new UnattendedVellicor(width, height);
    sProgram->initialise();
    sProgram->releaseProgramParts();
    root = sProgram->root();
    window = sProgram->window();
    scene = sProgram->sceneManager();
    camera = sProgram->camera();
    overlays = sProgram->overlaySystem();
}

void Engine::stop()
{
    delete sProgram; // releases the script manager too, whoever made it last
    sProgram = nullptr;
    delete sLogs;
    sLogs = nullptr;
    root = nullptr;
    window = nullptr;
    scene = nullptr;
    camera = nullptr;
    overlays = nullptr;
}

std::vector<unsigned> Engine::frame()
{
    root->renderOneFrame();
    const auto w = window->getWidth(), h = window->getHeight();
    std::vector<unsigned> pixels(w * h);
    Ogre::PixelBox box(w, h, 1, Ogre::PF_X8R8G8B8, pixels.data());
    window->copyContentsToMemory(box, box);
    for (unsigned& p : pixels)
        p &= 0xFFFFFF;
    return pixels;
}

unsigned Engine::pixelAt(int x, int y)
{
    return frame()[y * window->getWidth() + x];
}

int Engine::litPixels()
{
    int lit = 0;
    for (unsigned p : frame())
        lit += p != 0;
    return lit;
}

int Engine::entityCount()
{
    return int(scene->getMovableObjects("Entity").size());
}

int Engine::nodeCount()
{
    return int(scene->getRootSceneNode()->numChildren());
}

// Every node is detached from the root at once first: the engine removes a
// child by searching its parent's children, so destroying a hundred
// thousand attached nodes one by one would take quadratic time.
void Engine::clearObjects()
{
    Ogre::SceneNode* rootNode = scene->getRootSceneNode();
    Ogre::Node* cameraNode = camera->getParentNode();
    std::vector<std::string> names;
    for (Ogre::Node* child : rootNode->getChildren())
        if (child != cameraNode)
            names.push_back(child->getName());
    rootNode->removeAllChildren();
    rootNode->addChild(cameraNode);
    scene->destroyAllEntities();
    for (const std::string& name : names)
        scene->destroySceneNode(name);
}
