/*
 * Listens to the default log it creates, and messageLogged copies lines of critical level or above
 * to standard error.
 */
#include "EngineLog.h"

#include <OgreLogManager.h>

#include <cstdio>

EngineLog::EngineLog(const Ogre::String& fileName)
    : mManager(std::make_unique<Ogre::LogManager>()),
      mLog(mManager->createLog(fileName, true, false)) // the default log; no terminal echo
{
    mLog->addListener(this);
}

EngineLog::~EngineLog()
{
    // Members go after this body, so the manager still holds the log here.
    mLog->removeListener(this);
}

void EngineLog::messageLogged(const Ogre::String& message, Ogre::LogMessageLevel level,
                              bool /*maskDebug*/, const Ogre::String& /*logName*/,
                              bool& /*skipThisMessage*/)
{
    if (level < Ogre::LML_CRITICAL)
        return;
    std::fputs(message.c_str(), stderr);
    std::fputc('\n', stderr);
}
