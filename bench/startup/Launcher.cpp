// Starts either the way the program does, up to its first rendered frame,
// or as the bare engine does the same visible work, then reports when each
// step ended and shuts down.
//
//   vellicor_bench_startup program|engine <working folder> <report fd>
//
// The program shows its settings dialog before the window opens; here the
// dialog's choice is restored from the settings file (Root::restoreConfig),
// which is what the dialog itself starts from. Everything else follows
// Vellicor::initialise step for step, with the program's own classes; when
// that sequence changes, this one must change with it.

#include "Monotonic.h"

#include "app/MainListener.h"
#include "app/ResourceLocations.h"
#include "console/DebugConsole.h"
#include "input/InputHandler.h"
#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"

#include <Bites/OgreWindowEventUtilities.h>
#include <Ogre.h>
#include <Overlay/OgreOverlaySystem.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
int sReportFd = -1;

// One line per finished step: its name and the clock when it ended.
void mark(const char* step)
{
    const std::string line =
        std::string(step) + " " + std::to_string(monotonicNanoseconds()) + "\n";
    if (write(sReportFd, line.data(), line.size()) != ssize_t(line.size()))
        throw std::runtime_error("cannot report to the benchmark");
}

// Ends the render loop once the first frame has been rendered and swapped.
class FirstFrame : public Ogre::FrameListener
{
public:
    bool frameEnded(const Ogre::FrameEvent&) override
    {
        mark("frame");
        return false;
    }
};

// The program's own files, named as the program names them.
const char* const kPlugins = "plugins_d.cfg";
const char* const kSettings = "ogre_d.cfg";
const char* const kLog = "Ogre.log";
const char* const kResources = "resources_d.cfg";

Ogre::ConfigFile readResourceList()
{
    Ogre::ConfigFile list;
    list.load(kResources, "\t:=", true);
    return list;
}

// The engine's own way: every location of the list as it stands.
void addResourceLocations()
{
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    const Ogre::ConfigFile list = readResourceList();
    for (const auto& section : list.getSettingsBySection())
        for (const auto& setting : section.second)
            groups.addResourceLocation(setting.second, setting.first, section.first, false, true);
}

// The program's way, through its own checks.
void declareProgramResources()
{
    Ogre::ConfigFile list = readResourceList();
    declareResourceLocations(list);
}

Ogre::RenderWindow* openWindowFromSettings(Ogre::Root& root)
{
    if (!root.restoreConfig())
        throw std::runtime_error(std::string("no usable settings in ") + kSettings);
    return root.initialise(true, "OGRE Render Window", "");
}

void renderFirstFrame(Ogre::Root& root)
{
    FirstFrame firstFrame;
    root.addFrameListener(&firstFrame);
    root.startRendering();
    root.removeFrameListener(&firstFrame);
}

// The engine alone: root, window from the settings, the same resources,
// and the scene, camera and viewport without which nothing is rendered.
void startBareEngine()
{
    auto root = std::make_unique<Ogre::Root>(kPlugins, kSettings, kLog);
    mark("root");
    addResourceLocations();
    mark("resources");
    Ogre::RenderWindow* window = openWindowFromSettings(*root);
    mark("window");
    Ogre::SceneManager* scene = root->createSceneManager();
    Ogre::Camera* camera = scene->createCamera("Camera");
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
    node->attachObject(camera);
    node->setPosition(0, 0, -100);
    node->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
    camera->setNearClipDistance(2);
    Ogre::Viewport* viewport = window->addViewport(camera);
    viewport->setBackgroundColour(Ogre::ColourValue::Black);
    camera->setAspectRatio(Ogre::Real(viewport->getActualWidth()) /
                           Ogre::Real(viewport->getActualHeight()));
    mark("scene");
    Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
    mark("groups");
    renderFirstFrame(*root);
}

// The program's start, in the program's order, released in its order.
class ProgramStart
{
public:
    ProgramStart();
    ~ProgramStart();
    ProgramStart(const ProgramStart&) = delete;
    ProgramStart& operator=(const ProgramStart&) = delete;

    void run() { renderFirstFrame(*mRoot); }

private:
    void createScene();

    std::unique_ptr<Ogre::Root> mRoot;
    Ogre::RenderWindow* mWindow = nullptr;
    Ogre::SceneManager* mScene = nullptr;
    std::unique_ptr<Ogre::OverlaySystem> mOverlays;
    std::unique_ptr<DebugConsole> mConsole;
    std::unique_ptr<ObjectManager> mObjects;
    std::unique_ptr<InputHandler> mInput;
    std::unique_ptr<MainListener> mListener;
};

ProgramStart::ProgramStart()
{
    mRoot = std::make_unique<Ogre::Root>(kPlugins, kSettings, kLog);
    mark("root");
    declareProgramResources();
    mark("resources");
    mWindow = openWindowFromSettings(*mRoot);
    OgreBites::WindowEventUtilities::_addRenderWindow(mWindow);
    mark("window");
    createScene();
    mark("scene");
    Ogre::TextureManager::getSingleton().setDefaultNumMipmaps(5);
    mOverlays = std::make_unique<Ogre::OverlaySystem>();
    mScene->addRenderQueueListener(mOverlays.get());
    mark("overlay");
    Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
    mark("groups");
    mConsole = std::make_unique<DebugConsole>();
    mark("console");
    mObjects = std::make_unique<ObjectManager>(mScene);
    ScriptManager::instance()->setObjectManager(mObjects.get());
    mark("scripts");
    mInput = std::make_unique<InputHandler>(mWindow, mConsole.get());
    mark("input");
    mListener = std::make_unique<MainListener>(mWindow, mInput.get(), mObjects.get());
    mRoot->addFrameListener(mListener.get());
}

void ProgramStart::createScene()
{
    mScene = mRoot->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME,
                                       "KestrixSMInstance");
    Ogre::Camera* camera = mScene->createCamera("PlayerCam");
    Ogre::SceneNode* node = mScene->getRootSceneNode()->createChildSceneNode("PlayerCamNode");
    node->attachObject(camera);
    node->setFixedYawAxis(true);
    node->setPosition(0, 0, -100);
    node->lookAt(Ogre::Vector3(0, 0, 0), Ogre::Node::TS_WORLD);
    camera->setNearClipDistance(2);
    Ogre::Viewport* viewport = mWindow->addViewport(camera, 0, 0, 0, 1, 1);
    viewport->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 1));
    camera->setAspectRatio(Ogre::Real(viewport->getActualWidth()) /
                           Ogre::Real(viewport->getActualHeight()));
}

ProgramStart::~ProgramStart()
{
    if (mListener)
        mRoot->removeFrameListener(mListener.get());
    mListener.reset();
    if (ScriptManager* scripts = ScriptManager::existing())
        scripts->setObjectManager(nullptr);
    mObjects.reset();
    mInput.reset();
    ScriptManager::release();
    mConsole.reset();
    if (mOverlays && mScene)
        mScene->removeRenderQueueListener(mOverlays.get());
    mOverlays.reset();
    if (mWindow)
        OgreBites::WindowEventUtilities::_removeRenderWindow(mWindow);
    mRoot.reset();
}

int usage()
{
    std::cerr << "usage: vellicor_bench_startup program|engine <working folder> <report fd>\n";
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return usage();
    const std::string mode = argv[1];
    sReportFd = std::atoi(argv[3]);
    if ((mode != "program" && mode != "engine") || sReportFd <= 2)
        return usage();
    try
    {
        if (chdir(argv[2]) != 0)
            throw std::runtime_error(std::string("cannot enter ") + argv[2]);
        mark("main");
        if (mode == "engine")
        {
            startBareEngine();
        }
        else
        {
            ProgramStart program;
            program.run();
        }
    }
    catch (const Ogre::Exception& e)
    {
        // As in the program: a render system that fails to start has
        // unloaded itself by now, so only the exception's own copies of its
        // text are read, and the process ends without leaving the handler.
        std::cerr << "start-up failed: " << e.getDescription() << " in " << e.getSource() << "\n";
        std::exit(1);
    }
    catch (const std::exception& e)
    {
        std::cerr << "start-up failed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
