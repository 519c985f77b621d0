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

#include <cstdlib>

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

// Everything the application made is released here, on the normal path and
// after a start-up failure alike, so each pointer may still be null. The
// order keeps every engine object alive while something released uses it:
// the console's overlay elements need the overlay manager, the overlay
// system needs the root's resource managers, and the root goes last.
Vellicor::~Vellicor()
{
    releaseProgramParts();
    if (mOverlaySystem)
    {
        if (mSceneMgr)
            mSceneMgr->removeRenderQueueListener(mOverlaySystem);
        delete mOverlaySystem;
    }
    if (mWindow)
    {
        watchForStop(nullptr);
        OgreBites::WindowEventUtilities::_removeRenderWindow(mWindow);
    }
    delete mRoot;
} // the log goes after the root

void Vellicor::run()
{
    if (!initialise())
        return;
    mWatchdog = std::make_unique<Watchdog>(mWindow);
    mHeartbeat = std::make_unique<Heartbeat>(*mWatchdog);
    mRoot->addFrameListener(mHeartbeat.get());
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
    releaseScene();
}

bool Vellicor::initialise()
{
    const Ogre::String pluginsFile = resourcePrefix + "plugins_d.cfg";
    const Ogre::String settingsFile = resourcePrefix + "ogre_d.cfg";
    const Ogre::String logFile = resourcePrefix + "Ogre.log";

    createLog(logFile);
    mRoot = new Ogre::Root(pluginsFile, settingsFile, logFile);
    loadResourceLocations();
    if (!showConfiguration())
        return false;
    openWindow();
    mSceneMgr = mRoot->createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME,
                                          "KestrixSMInstance"); // the generic scene type
    createPlayerCamera();
    createMainViewport();
    Ogre::TextureManager::getSingleton().setDefaultNumMipmaps(5);
    mOverlaySystem = new Ogre::OverlaySystem();
    mSceneMgr->addRenderQueueListener(mOverlaySystem);
    Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
    buildScene();
    attachFrameListener();
    return true;
}

// The root takes the log that exists when it is made, and echoes a log it
// makes itself to the terminal, where it would drown what scripts print. A
// log made before the program started (a test's own) is kept.
void Vellicor::createLog(const Ogre::String& fileName)
{
    if (!Ogre::LogManager::getSingletonPtr())
        mLog = std::make_unique<EngineLog>(fileName);
}

void Vellicor::loadResourceLocations()
{
    Ogre::ConfigFile list;
    list.load(resourcePrefix + "resources_d.cfg", "\t:=", true);
    declareResourceLocations(list);
}

bool Vellicor::showConfiguration()
{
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

void Vellicor::createPlayerCamera()
{
    mCamera = mSceneMgr->createCamera("PlayerCam");
    // The camera rides on its own node, which scripts can move by name.
    Ogre::SceneNode* node = mSceneMgr->getRootSceneNode()->createChildSceneNode("PlayerCamNode");
    node->attachObject(mCamera);
    node->setFixedYawAxis(true); // keep world +y up, as a free camera does
    node->setPosition(0, 0, -100);
    node->lookAt(Ogre::Vector3(0, 0, 0), Ogre::Node::TS_WORLD);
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

void Vellicor::buildScene()
{
    mConsole = new DebugConsole();
    mObjectManager = new ObjectManager(mSceneMgr);
    ScriptManager::instance()->setObjectManager(mObjectManager);
    mInputHandler = new InputHandler(mWindow, mConsole);
}

void Vellicor::attachFrameListener()
{
    mFrameListener = new MainListener(mWindow, mInputHandler, mObjectManager);
    mRoot->addFrameListener(mFrameListener);
    ScriptManager::instance()->setProgramState(mFrameListener); // keyDown, frameRate
}

// The engine's own render loop, with each frame paced to the display
// (FramePacer.h). The wait comes before the frame reads the keyboard, and
// a key ends it: the frame that shows a key comes as soon as without the
// wait. VELLICOR_UNPACED_FRAMES=1 turns the pacing off, for
// benchmarks that measure how fast frames can come.
void Vellicor::renderFrames()
{
    const char* unpaced = std::getenv("VELLICOR_UNPACED_FRAMES");
    const bool paced = !unpaced || std::string(unpaced) != "1";
    FramePacer pacer(displayRefreshRate(mWindow));
    FrameWait wait(mWindow);
    mRoot->getRenderSystem()->_initRenderTargets();
    mRoot->clearEventTimes();
    bool keyCame = false;
    while (!mRoot->endRenderingQueued())
    {
        if (paced)
        {
            const bool quiet = !keyCame && !mFrameListener->animating();
            keyCame = wait.until(pacer.nextFrame(FramePacer::Clock::now(), quiet));
            pacer.frameStarts(FramePacer::Clock::now());
        }
        if (!mRoot->renderOneFrame())
            break;
    }
}

void Vellicor::releaseScene()
{
    if (ScriptManager* scripts = ScriptManager::existing())
    {
        scripts->setObjectManager(nullptr); // no binding may reach a freed manager
        scripts->setProgramState(nullptr);  // nor the keyboard about to go
    }
    delete mObjectManager;
    mObjectManager = nullptr;
    delete mInputHandler;
    mInputHandler = nullptr;
}

// The console and the Lua state live for the whole run; they are released
// only once the frame loop can no longer reach them.
void Vellicor::releaseProgramParts()
{
    if (mFrameListener)
    {
        if (mRoot)
            mRoot->removeFrameListener(mFrameListener);
        if (ScriptManager* scripts = ScriptManager::existing())
            scripts->setProgramState(nullptr);
        delete mFrameListener;
        mFrameListener = nullptr;
    }
    if (mHeartbeat && mRoot)
        mRoot->removeFrameListener(mHeartbeat.get());
    releaseScene();
    // Closing the state runs the finalizers of what it still holds, with
    // Lua's hooks off: one that never returns would hang the exit for good.
    if (mWatchdog)
        mWatchdog->exitStepStarts();
    ScriptManager::release();
    if (mWatchdog)
        mWatchdog->exitStepDone();
    delete mConsole;
    mConsole = nullptr;
}
