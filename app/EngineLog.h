#pragma once

#include <OgreLog.h>

#include <memory>

// The engine's default log, made before the root so that the root uses it:
// every message goes to the log file, written as the engine writes it, and
// none to the terminal but errors, which go to standard error. Standard
// output stays for what scripts print.
class EngineLog : public Ogre::LogListener
{
public:
    explicit EngineLog(const Ogre::String& fileName);
    ~EngineLog() override; // after the root, which logs until its last moment

    EngineLog(const EngineLog&) = delete;
    EngineLog& operator=(const EngineLog&) = delete;

    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel level, bool maskDebug,
                       const Ogre::String& logName, bool& skipThisMessage) override;

private:
    std::unique_ptr<Ogre::LogManager> mManager;
    Ogre::Log* mLog; // owned by the manager
};
