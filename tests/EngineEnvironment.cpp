#include "EngineEnvironment.h"

#include "script/ScriptManager.h"

#include <Ogre.h>
#include <Overlay/OgreOverlaySystem.h>
#include <gtest/gtest.h>

Ogre::Root* Engine::root = nullptr;
Ogre::RenderWindow* Engine::window = nullptr;
Ogre::SceneManager* Engine::scene = nullptr;
Ogre::Camera* Engine::camera = nullptr;
Ogre::OverlaySystem* Engine::overlays = nullptr;

namespace
{
class EngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const std::string bin = VELLICOR_BIN_DIR;
        Engine::root = new Ogre::Root(bin + "/plugins_d.cfg", "", "engine-tests.log");
        Ogre::RenderSystem* gl = Engine::root->getRenderSystemByName("OpenGL Rendering Subsystem");
        ASSERT_NE(gl, nullptr) << "the GL render system plugin did not load";
        Engine::root->setRenderSystem(gl);
        Engine::root->initialise(false);
        Engine::window = Engine::root->createRenderWindow("engine tests", 320, 240, false);

        auto& groups = Ogre::ResourceGroupManager::getSingleton();
        for (const char* folder : {"fonts", "materials", "meshes"})
            groups.addResourceLocation(bin + "/media/" + folder, "FileSystem", "General");

        Engine::scene = Engine::root->createSceneManager();
        Engine::camera = Engine::scene->createCamera("TestCam");
        Ogre::SceneNode* node =
            Engine::scene->getRootSceneNode()->createChildSceneNode("TestCamNode");
        node->attachObject(Engine::camera);
        node->setPosition(0, 0, -100);
        node->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
        Engine::camera->setNearClipDistance(2);
        Engine::window->addViewport(Engine::camera)->setBackgroundColour(Ogre::ColourValue::Black);
        Engine::camera->setAspectRatio(320.0f / 240.0f);

        Engine::overlays = new Ogre::OverlaySystem();
        Engine::scene->addRenderQueueListener(Engine::overlays);
        groups.initialiseAllResourceGroups();
    }

    void TearDown() override
    {
        ScriptManager::release();
        if (Engine::scene) Engine::scene->removeRenderQueueListener(Engine::overlays);
        delete Engine::overlays;
        delete Engine::root;
    }
};

[[maybe_unused]] const auto* const registered =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

} // namespace

std::vector<unsigned> Engine::frame()
{
    root->renderOneFrame();
    const auto w = window->getWidth(), h = Engine::window->getHeight();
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
    Ogre::SceneNode* root = scene->getRootSceneNode();
    std::vector<std::string> names;
    for (Ogre::Node* child : root->getChildren())
        if (child->getName() != "TestCamNode") names.push_back(child->getName());
    for (const auto& name : names)
        scene->destroySceneNode(name);
}
