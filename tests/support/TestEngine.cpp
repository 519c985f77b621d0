#include "TestEngine.h"

#include "UnattendedVellicor.h"
#include "app/EngineLog.h"
#include "script/ScriptManager.h"

#include <Ogre.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <unordered_set>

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
std::unique_ptr<ScriptManager> sScripts;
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
    sScripts.reset();
    delete sProgram;
    sProgram = nullptr;
    delete sLogs;
    sLogs = nullptr;
    root = nullptr;
    window = nullptr;
    scene = nullptr;
    camera = nullptr;
    overlays = nullptr;
}

ScriptManager* Engine::scripts()
{
    if (!sScripts)
    {
        sScripts = std::make_unique<ScriptManager>(ScriptManager::defaultMemoryLimit());
        // Registered once the manager has made the script side's own statics
        // (the list of watched files), so it runs before they go at exit: a
        // process that never releases the manager (a fuzz target) closes it
        // while they still stand.
        static const bool releasedAtExit = std::atexit([] { sScripts.reset(); }) == 0;
        (void)releasedAtExit;
    }
    return sScripts.get();
}

ScriptManager* Engine::existingScripts()
{
    return sScripts.get();
}

void Engine::releaseScripts()
{
    sScripts.reset();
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

std::size_t Engine::materialCount()
{
    std::size_t count = 0;
    for (auto it = Ogre::MaterialManager::getSingleton().getResourceIterator();
         it.hasMoreElements(); it.moveNext())
        ++count;
    return count;
}

namespace
{
// Nodes below node in pre-order, those that carry the camera or a light
// left out (their children are not).
void collectObjectNodes(Ogre::Node* node, std::vector<Ogre::SceneNode*>& out)
{
    for (Ogre::Node* child : node->getChildren())
    {
        auto* sceneNode = static_cast<Ogre::SceneNode*>(child);
        const bool kept = sceneNode->numAttachedObjects() > 0 &&
                          (sceneNode->getAttachedObject(0)->getMovableType() == "Camera" ||
                           sceneNode->getAttachedObject(0)->getMovableType() == "Light");
        if (!kept)
            out.push_back(sceneNode);
        collectObjectNodes(child, out);
    }
}
} // namespace

// Every node is detached from the root at once first: the engine removes a
// child by searching its parent's children, so destroying a hundred
// thousand attached nodes one by one would take quadratic time. The camera
// and the light go back under the root as the program made them, and the
// background is black again.
void Engine::clearObjects()
{
    Ogre::SceneNode* rootNode = scene->getRootSceneNode();
    Ogre::SceneNode* cameraNode = camera->getParentSceneNode();
    std::vector<Ogre::SceneNode*> nodes;
    collectObjectNodes(rootNode, nodes);
    const std::unordered_set<const Ogre::Node*> objectNodes(nodes.begin(), nodes.end());
    std::vector<Ogre::SceneNode*> kept;
    for (Ogre::Node* child : rootNode->getChildren())
        if (!objectNodes.count(child))
            kept.push_back(static_cast<Ogre::SceneNode*>(child));
    if (std::find(kept.begin(), kept.end(), cameraNode) == kept.end())
    {
        cameraNode->getParent()->removeChild(cameraNode); // it hung under an object
        kept.push_back(cameraNode);
    }
    for (Ogre::SceneNode* node : nodes)
        node->removeAllChildren();
    rootNode->removeAllChildren();
    cameraNode->removeAllChildren();
    for (Ogre::SceneNode* node : kept)
        rootNode->addChild(node);
    scene->destroyAllEntities();
    for (Ogre::SceneNode* node : nodes)
        scene->destroySceneNode(node);
    camera->getViewport()->setBackgroundColour(Ogre::ColourValue::Black);
}
