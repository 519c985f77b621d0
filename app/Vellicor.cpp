#include "Vellicor.h"

#include "EngineLog.h"
#include "FramePacer.h"
#include "MainListener.h"
#include "ResourceLocations.h"
#include "console/DebugConsole.h"
#include "input/InputHandler.h"
#include "platform/FrameTiming.h"
#include "platform/StopRequest.h"
#include "platform/Watchdog.h"
#include "platform/WindowMessages.h"
#include "scene/ObjectManager.h"
#include "script/ScriptManager.h"

#include <Bites/OgreBitesConfigDialog.h>
#include <Ogre.h>
#include <Overlay/OgreOverlaySystem.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace
{
const char* const kLogFile = "Ogre.log";
// How often the keyboard is read while a paced frame waits: a key shows
// this much later at most than with no wait at all.
constexpr std::chrono::milliseconds kInputLook{2};
} // namespace

// Tells the watchdog that the render loop comes round.
class Vellicor::Heartbeat : public Ogre::FrameListener
{
public:
    explicit Heartbeat(Watchdog& watchdog) : mWatchdog(watchdog) {}
    bool frameStarted(const Ogre::FrameEvent&) override
    {
        mWatchdog.loopCameRound();
        return true;
    }

private:
    Watchdog& mWatchdog;
};

Vellicor::Vellicor() = default;

// On the normal path run() has shut down already; after a start-up failure
// or an exception from the loop, this undoes whatever was made.
Vellicor::~Vellicor()
{
    shutDown();
}

void Vellicor::run()
{
    if (!initialise())
        return;
    startWatching();
    try
    {
        renderFrames();
    }
    catch (...)
    {
        mWatchdog->loopEnded(); // the error box that follows is no frozen window
        throw;
    }
    mWatchdog->loopEnded();
    shutDown();
}

// Start-up, one named step a line, in the order the engine needs them; any
// step may throw, and shutDown undoes what was made by then.
bool Vellicor::initialise()
{
    createLog();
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
    buildScene();
    attachFrameListener();
    return true;
}

// initialise's steps undone in reverse order; a step that was never made,
// or was undone already, is skipped. The scene manager, camera, viewport
// and resources are the root's, and go with it.
void Vellicor::shutDown()
{
    releaseProgramParts(); // attachFrameListener, buildScene
    releaseOverlaySystem();
    closeWindow();
    destroyRoot();
    mLog.reset(); // createLog: after the root, which writes to it until it goes
}

// The frame listener leaves the root before anything it uses goes; the
// console and the Lua state live until no frame can reach them.
void Vellicor::releaseProgramParts()
{
    detachFrameListener();
    releaseScene();
}

// The root takes the log that exists when it is made, and echoes a log it
// makes itself to the terminal, where it would drown what scripts print. A
// log made before the program started (a test's own) is kept.
void Vellicor::createLog()
{
    if (!Ogre::LogManager::getSingletonPtr())
        mLog = std::make_unique<EngineLog>(resourcePrefix + kLogFile);
}

void Vellicor::createRoot()
{
    mRoot = new Ogre::Root(resourcePrefix + "plugins_d.cfg", resourcePrefix + "ogre_d.cfg",
                           resourcePrefix + kLogFile);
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
    declareResourceLocations(list);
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

void Vellicor::createSceneManager()
{
    mSceneMgr = mRoot->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME,
                                          "KestrixSMInstance"); // the generic scene type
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

void Vellicor::buildScene()
{
    mConsole = new DebugConsole();
    mObjectManager = new ObjectManager(mSceneMgr);
    ScriptManager::instance()->setObjectManager(mObjectManager);
    mInputHandler = new InputHandler(mWindow, mConsole);
    ScriptManager::instance()->runStartupChunk(); // LUA_INIT, before the first frame
}

void Vellicor::attachFrameListener()
{
    mFrameListener = new MainListener(mWindow, mInputHandler, mObjectManager);
    mRoot->addFrameListener(mFrameListener);
    ScriptManager::instance()->setProgramState(mFrameListener); // keyDown, frameRate
}

// The engine's own render loop, with each frame paced to the display
// (FramePacer.h). The wait comes before the frame reads the keyboard, so a
// key pressed during it shows in the frame that follows (on Windows a key
// also ends the wait). VELLICOR_UNPACED_FRAMES=1 turns the pacing off, for
// benchmarks that measure how fast frames can come.
void Vellicor::renderFrames()
{
    const char* unpaced = std::getenv("VELLICOR_UNPACED_FRAMES");
    const bool paced = !unpaced || std::string(unpaced) != "1";
    FramePacer pacer(displayRefreshRate(mWindow));
    FrameWait wait(mWindow);
    mRoot->getRenderSystem()->_initRenderTargets();
    mRoot->clearEventTimes();
    bool quiet = false; // the frame before showed nothing new
    while (!mRoot->endRenderingQueued())
    {
        if (paced)
        {
            // The keyboard is read every kInputLook while the frame is not
            // yet due, so a key ends the wait and shows in the very next
            // frame, however long the wait would have been.
            const FramePacer::Clock::time_point due =
                pacer.nextFrame(FramePacer::Clock::now(), quiet);
            while (FramePacer::Clock::now() < due)
            {
                const bool woken = wait.until(std::min(due, FramePacer::Clock::now() + kInputLook));
                if (mFrameListener->lookForInput() || woken)
                    break;
            }
            pacer.frameStarts(FramePacer::Clock::now());
        }
        if (!mRoot->renderOneFrame())
            break;
        quiet = !mFrameListener->changing();
    }
}

// The watchdog's heartbeat leaves too: no listener of ours stays on the root.
void Vellicor::detachFrameListener()
{
    if (mHeartbeat && mRoot)
        mRoot->removeFrameListener(mHeartbeat.get());
    if (!mFrameListener)
        return;
    if (mRoot)
        mRoot->removeFrameListener(mFrameListener);
    if (ScriptManager* scripts = ScriptManager::existing())
        scripts->setProgramState(nullptr); // keyDown and frameRate answer from it
    delete mFrameListener;
    mFrameListener = nullptr;
}

// buildScene's parts in reverse. Closing the Lua state runs the finalizers
// of what it still holds, with Lua's hooks off: one that never returns
// would hang the exit for good, so the watchdog gives it a few seconds.
void Vellicor::releaseScene()
{
    delete mInputHandler;
    mInputHandler = nullptr;
    if (ScriptManager* scripts = ScriptManager::existing())
        scripts->setObjectManager(nullptr); // no binding may reach a freed manager
    if (mWatchdog)
        mWatchdog->exitStepStarts();
    ScriptManager::release();
    if (mWatchdog)
        mWatchdog->exitStepDone();
    delete mObjectManager;
    mObjectManager = nullptr;
    delete mConsole;
    mConsole = nullptr;
}

// The render loop's heartbeat to the watchdog, for as long as it runs.
void Vellicor::startWatching()
{
    mWatchdog = std::make_unique<Watchdog>(mWindow);
    mHeartbeat = std::make_unique<Heartbeat>(*mWatchdog);
    mRoot->addFrameListener(mHeartbeat.get());
}
