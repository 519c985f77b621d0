#pragma once

#include <Bites/OgreWindowEventUtilities.h>
#include <OgrePrerequisites.h>

#include <memory>

namespace Ogre
{
class OverlaySystem;
}

class DebugConsole;
class OutputPanel;
class EngineLog;
class InputHandler;
class ObjectManager;
class ObjectSceneFactory;
class RenderLoop;
class RunningProgram;
class ScriptManager;
class Watchdog;
struct StartupFiles;

// The application: brings the engine up in a fixed order of named steps,
// hands control to the render loop (RenderLoop.h), and when it ends undoes
// the steps in reverse.
class Vellicor : public OgreBites::WindowEventListener
{
public:
    Vellicor();
    ~Vellicor() override;

    Vellicor(const Vellicor&) = delete;
    Vellicor& operator=(const Vellicor&) = delete;

    void run();
    bool initialise(); // false when the user cancels the dialog
    // Starts with the settings the dialog saved last, showing it only when
    // there are none or they do not work (--no-dialog).
    void startWithSavedSettings() { mSavedSettings = true; }

protected:
    // Chooses the render settings: the dialog; false when the user cancels
    // it. A start with nobody to click (a test, a benchmark) replaces this
    // step, and only this one, with the settings the dialog saved last; it
    // only decides, and initialise opens the window with what it chose.
    virtual bool showConfiguration();
    // Called once the window is open, before the scene is set up; for a
    // launcher that times the steps of start-up.
    virtual void windowOpened() {}
    // What createScriptManager, buildScene and createRunningProgram made,
    // released in reverse; the engine stays as the rest of initialise set
    // it up.
    void releaseProgramParts();
    // Every step of initialise undone, in reverse; what was not made is
    // skipped, so it may run after a failure part way, and again.
    void shutDown();

    Ogre::Root* root() const { return mRoot; }
    Ogre::RenderWindow* window() const { return mWindow; }
    Ogre::SceneManager* sceneManager() const { return mSceneMgr; }
    Ogre::Camera* camera() const { return mCamera; }
    Ogre::OverlaySystem* overlaySystem() const { return mOverlaySystem; }
    ScriptManager* scripts() const { return mScripts.get(); }

private:
    // The steps of initialise, in order, each beside its undoing (the scene
    // manager, camera, viewport and resources go with the root).
    void findStartupFolder();
    void createLog();
    void createRoot();
    void destroyRoot();
    void loadResourceLocations();
    void openWindow();
    void closeWindow();
    void createSceneManager();
    void createPlayerCamera();
    void createMainViewport();
    void createOverlaySystem();
    void releaseOverlaySystem();
    void loadResources();
    void createScriptManager();
    void releaseScriptManager();
    void buildScene();
    void releaseScene();
    void createRunningProgram();
    void releaseRunningProgram();
    // run's own: the watchdog, made as the render loop starts and released
    // once every step is undone, and the loop itself.
    void startWatching();
    void stopWatching();
    bool runStartupChunk();
    void renderFrames();

    // First, so that it goes last: it watches the whole run and its exit,
    // and lets go of the window before the window goes.
    std::unique_ptr<Watchdog> mWatchdog;      // only while run() runs the program
    std::unique_ptr<ScriptManager> mScripts;  // the program's Lua; null until createScriptManager
    std::unique_ptr<RunningProgram> mProgram; // what scripts ask of the program; null until made
    InputHandler* mInputHandler = nullptr;
    ObjectManager* mObjectManager = nullptr; // scene operations for scripts
    DebugConsole* mConsole = nullptr;
    std::unique_ptr<OutputPanel> mOutputPanel; // what scripts write, below the console
    Ogre::Root* mRoot = nullptr;               // null until initialise
    // Makes the scene; kept past the root, which destroys the scene through it.
    std::unique_ptr<ObjectSceneFactory> mSceneFactory;
    Ogre::Camera* mCamera = nullptr;         // "PlayerCam", owned by the scene manager
    Ogre::SceneManager* mSceneMgr = nullptr; // "KestrixSMInstance", owned by the root
    Ogre::RenderWindow* mWindow = nullptr;   // owned by the root
    Ogre::String resourcePrefix; // empty: files come from the working folder (StartupFiles.h)
    Ogre::OverlaySystem* mOverlaySystem = nullptr;
    std::unique_ptr<EngineLog> mLog;             // made before the root, released after it
    std::unique_ptr<StartupFiles> mStartupFiles; // where the start-up files were found
    bool mSavedSettings = false; // no dialog while ogre_d.cfg has settings that work
};
