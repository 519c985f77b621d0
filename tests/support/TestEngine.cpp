#include "TestEngine.h"

#include "script/ScriptManager.h"

#include <Ogre.h>
#include <Overlay/OgreOverlaySystem.h>

Ogre::Root* Engine::root = nullptr;
Ogre::RenderWindow* Engine::window = nullptr;
Ogre::SceneManager* Engine::scene = nullptr;
Ogre::Camera* Engine::camera = nullptr;
Ogre::OverlaySystem* Engine::overlays = nullptr;

namespace
{
const char* const kCameraNode = "TestCamNode";
}

void Engine::start(const std::string& binDir, unsigned width, unsigned height,
                   const std::string& logFile)
{
    root = new Ogre::Root(binDir + "/plugins_d.cfg", "", logFile);
    Ogre::RenderSystem* gl = root->getRenderSystemByName("OpenGL Rendering Subsystem");
    if (!gl)
        throw std::runtime_error("the GL render system plugin did not load");
    root->setRenderSystem(gl);
    root->initialise(false);
    window = root->createRenderWindow("engine tests", width, height, false);

    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const char* folder : {"fonts", "materials", "meshes"})
        groups.addResourceLocation(binDir + "/media/" + folder, "FileSystem", "General");

    scene = root->createSceneManager();
    camera = scene->createCamera("TestCam");
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode(kCameraNode);
    node->attachObject(camera);
    node->setPosition(0, 0, -100);
    node->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
    camera->setNearClipDistance(2);
    window->addViewport(camera)->setBackgroundColour(Ogre::ColourValue::Black);
    camera->setAspectRatio(Ogre::Real(width) / Ogre::Real(height));

    overlays = new Ogre::OverlaySystem();
    scene->addRenderQueueListener(overlays);
    groups.initialiseAllResourceGroups();
}

void Engine::stop()
{
    ScriptManager::release();
    if (scene)
        scene->removeRenderQueueListener(overlays);
    delete overlays;
    overlays = nullptr;
    delete root;
    root = nullptr;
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

void Engine::clearObjects()
{
    scene->destroyAllEntities();
    std::vector<std::string> names;
    for (Ogre::Node* child : scene->getRootSceneNode()->getChildren())
        if (child->getName() != kCameraNode)
            names.push_back(child->getName());
    for (const auto& name : names)
        scene->destroySceneNode(name);
}
