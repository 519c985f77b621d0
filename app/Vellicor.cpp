#include "Vellicor.h"

#include "EngineLog.h"
#include "RenderLoop.h"
#include "ResourceLocations.h"
#include "RunningProgram.h"
#include "StartupFiles.h"
#include "console/DebugConsole.h"
#include "console/OutputPanel.h"
#include "input/InputHandler.h"
#include "platform/Interrupt.h"
#include "platform/StopRequest.h"
#include "platform/Watchdog.h"
#include "platform/WindowMessages.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectScene.h"
#include "script/ScriptManager.h"
#include "script/ScriptOutput.h"

#include <Bites/OgreBitesConfigDialog.h>
#include <Ogre.h>
#include <Overlay/OgreOverlaySystem.h>

#include <stdexcept>

namespace
{
const char* const kLogFile = "Ogre.log";
} // namespace

Vellicor::Vellicor() = default;

// On the normal path run() has shut down already; after a start-up failure
// or an exception from the loop, this undoes whatever was made.
Vellicor::~Vellicor()
{
    shutDown();
    stopWatching();
}

void Vellicor::run()
{
    if (!initialise())
        return;
    startWatching();
    if (runStartupChunk())
        renderFrames();
    else
        mWatchdog->loopEnded(); // Escape, still held, is no frozen window
    shutDown();
}

// Start-up, one named step a line, in the order the engine needs them; any
// step may throw, and shutDown undoes what was made by then.
bool Vellicor::initialise()
{
    findStartupFolder();
    createLog();
    checkStartupFiles(*mStartupFiles);
    createRoot();
    loadResourceLocations();
    if (!showConfiguration())
        return false;
    openWindow();
    createSceneManager();
    createPlayerCamera();
    createMainViewport();
    createOverlaySystem();
    loadResources();
    createScriptManager();
    buildScene();
    createRunningProgram();
    return true;
}

// initialise's steps undone in reverse order; a step that was never made,
// or was undone already, is skipped. The scene manager, camera, viewport
// and resources are the root's, and go with it.
void Vellicor::shutDown()
{
    releaseProgramParts(); // createRunningProgram, buildScene, createScriptManager
    releaseOverlaySystem();
    closeWindow();
    destroyRoot();
    mLog.reset(); // createLog: after the root, which writes to it until it goes
}

// What scripts ask of the program goes before anything it reads; the
// console and the Lua state live until no frame can reach them, and the
// Lua state until nothing that runs lines is left.
void Vellicor::releaseProgramParts()
{
    releaseRunningProgram();
    releaseScene();
    releaseScriptManager();
}

// The root takes the log that exists when it is made, and echoes a log it
// makes itself to the terminal, where it would drown what scripts print. A
// log made before the program started (a test's own) is kept.
// The working folder, when it holds the start-up files; else the program's
// own (StartupFiles.h).
void Vellicor::findStartupFolder()
{
    mStartupFiles = std::make_unique<StartupFiles>(findStartupFiles());
    resourcePrefix = mStartupFiles->prefix;
}

void Vellicor::createLog()
{
    if (!Ogre::LogManager::getSingletonPtr())
        mLog = std::make_unique<EngineLog>(resourcePrefix + kLogFile);
}

void Vellicor::createRoot()
{
    mRoot = new Ogre::Root(resourcePrefix + "plugins_d.cfg", resourcePrefix + "ogre_d.cfg",
                           resourcePrefix + kLogFile);
    // With none, the dialog would offer an empty list and refuse OK.
    if (mRoot->getAvailableRenderers().empty())
        throw std::runtime_error(noRenderSystemMessage(*mStartupFiles));
}

void Vellicor::destroyRoot()
{
    delete mRoot;
    mRoot = nullptr; // the scene manager, camera and window went with it
    mSceneMgr = nullptr;
    mCamera = nullptr;
    mWindow = nullptr;
}

void Vellicor::loadResourceLocations()
{
    Ogre::ConfigFile list;
    list.load(resourcePrefix + "resources_d.cfg", "\t:=", true);
    declareResourceLocations(list, resourcePrefix); // relative to the list's own folder
}

bool Vellicor::showConfiguration()
{
    if (mSavedSettings && mRoot->restoreConfig())
        return true;
    return mRoot->showConfigDialog(OgreBites::getNativeConfigDialog());
}

void Vellicor::openWindow()
{
    mWindow = mRoot->initialise(true, "OGRE Render Window", "");
    // The engine no longer pumps window messages itself; without this a
    // close request from the window manager never reaches isClosed().
    routeWindowMessages(mWindow);
    watchForStop(mWindow); // a line that never ends still sees Escape and a close request
    // The engine's worker threads and the graphics driver's have started,
    // with Ctrl-C blocked: from here it is this thread's, which runs Lua.
    takeInterruptOnThisThread();
    windowOpened();
}

// The window itself is the root's; what was pointed at it lets go first.
void Vellicor::closeWindow()
{
    if (!mWindow)
        return;
    if (mWatchdog)
        mWatchdog->letGoOfWindow(); // its thread reads the engine's X display
    watchForStop(nullptr);
    OgreBites::WindowEventUtilities::_removeRenderWindow(mWindow);
}

// The generic scene, with a walk of its own for what the camera sees
// (scene/ObjectScene.h).
void Vellicor::createSceneManager()
{
    if (!mSceneFactory)
    {
        mSceneFactory = std::make_unique<ObjectSceneFactory>();
        mRoot->addSceneManagerFactory(mSceneFactory.get());
    }
    mSceneMgr = mRoot->createSceneManager(ObjectScene::kTypeName, "KestrixSMInstance");
}

void Vellicor::createPlayerCamera()
{
    mCamera = mSceneMgr->createCamera("PlayerCam");
    // The camera rides on its own node, which scripts can move by name.
    Ogre::SceneNode* node = mSceneMgr->getRootSceneNode()->createChildSceneNode("PlayerCamNode");
    node->attachObject(mCamera);
    node->setFixedYawAxis(true); // keep world +y up, as a free camera does
    placeCameraAtStart(node);
    mCamera->setNearClipDistance(2);
}

void Vellicor::createMainViewport()
{
    Ogre::Viewport* viewport = mWindow->addViewport(mCamera, 0, 0, 0, 1, 1);
    viewport->setBackgroundColour(Ogre::ColourValue(0, 0, 0, 1));
    mCamera->setAspectRatio(Ogre::Real(viewport->getActualWidth()) /
                            Ogre::Real(viewport->getActualHeight()));
    // From here on the camera follows the viewport, so a window the user
    // resizes shows the scene in its true proportions, not stretched.
    mCamera->setAutoAspectRatio(true);
}

// The console's text is drawn by the overlay system, a listener of the
// scene manager's render queue.
void Vellicor::createOverlaySystem()
{
    mOverlaySystem = new Ogre::OverlaySystem();
    mSceneMgr->addRenderQueueListener(mOverlaySystem);
}

// The overlay system needs the root's resource managers as it goes.
void Vellicor::releaseOverlaySystem()
{
    if (!mOverlaySystem)
        return;
    if (mSceneMgr)
        mSceneMgr->removeRenderQueueListener(mOverlaySystem);
    delete mOverlaySystem;
    mOverlaySystem = nullptr;
}

void Vellicor::loadResources()
{
    Ogre::TextureManager::getSingleton().setDefaultNumMipmaps(5);
    Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
}

// The interpreter every console line, onFrame and watched file runs in.
void Vellicor::createScriptManager()
{
    mScripts = std::make_unique<ScriptManager>(ScriptManager::defaultMemoryLimit());
}

// Closing the Lua state runs the finalizers of what it still holds, with
// Lua's hooks off: one that never returns would hang the exit for good, so
// the watchdog gives it a few seconds.
void Vellicor::releaseScriptManager()
{
    if (!mScripts)
        return;
    if (mWatchdog)
        mWatchdog->exitStepStarts();
    mScripts.reset();
    if (mWatchdog)
        mWatchdog->exitStepDone();
}

void Vellicor::buildScene()
{
    mConsole = new DebugConsole(*mScripts);
    mOutputPanel = std::make_unique<OutputPanel>();
    mScripts->setOutputListener(mOutputPanel.get());
    mObjectManager = new ObjectManager(mSceneMgr);
    mScripts->setObjectManager(mObjectManager);
    mInputHandler = new InputHandler(mWindow, mConsole);
    mInputHandler->setOutputPanel(mOutputPanel.get());
}

// LUA_INIT, before the first frame: with the window open and the watchdog
// watching, so that it is stopped as a line is (Escape held, Ctrl+C, a
// close request), and a chunk stuck where no stop reaches (in C, in a
// finalizer) is ended by the watchdog as a line would be. What the user
// asked for meanwhile the program does: a close request the first frame
// finds, and ends the program the usual way; Escape held, which the input
// library never saw go down, ends it here (false: no frames follow).
bool Vellicor::runStartupChunk()
{
    mScripts->runStartupChunk();
    return !escapeHeldNow();
}

void Vellicor::createRunningProgram()
{
    mProgram = std::make_unique<RunningProgram>(mWindow, *mInputHandler, mObjectManager);
    mScripts->setProgramState(mProgram.get()); // keyDown, frameRate, screenshot, ...
}

void Vellicor::releaseRunningProgram()
{
    if (!mProgram)
        return;
    if (mScripts)
        mScripts->setProgramState(nullptr); // keyDown and frameRate answer from it
    mProgram.reset();
}

// buildScene's parts in reverse.
void Vellicor::releaseScene()
{
    delete mInputHandler;
    mInputHandler = nullptr;
    if (mScripts)
        mScripts->setObjectManager(nullptr); // no binding may reach a freed manager
    if (mScripts)
        mScripts->setOutputListener(
            nullptr); // what finalizers print at exit goes to standard output only
    delete mObjectManager;
    mObjectManager = nullptr;
    mOutputPanel.reset();
    delete mConsole;
    mConsole = nullptr;
}

// The watchdog sees the render loop come round, and after it the exit.
void Vellicor::startWatching()
{
    mWatchdog = std::make_unique<Watchdog>(mWindow);
}

void Vellicor::stopWatching()
{
    mWatchdog.reset();
}

// The loop tells the watchdog when it has ended, by a throw too.
void Vellicor::renderFrames()
{
    RenderLoop loop(*mRoot, mWindow,
                    {*mInputHandler, *mConsole, *mObjectManager, *mScripts, *mProgram}, *mWatchdog);
    loop.run();
}
