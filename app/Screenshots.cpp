/*
 * Saves pictures of the window as PNG files, in three steps. request() queues a path it could open
 * for writing, beforeRender() hides the overlays if a path waits, and afterRender() reads the
 * drawn frame back, writes it to the queued paths and shows the overlays again. mHidden ties the
 * last two together: a path queued between them joins that picture if the overlays are already
 * hidden, and otherwise waits for the next frame.
 */
#include "Screenshots.h"

#include <OgreDataStream.h>
#include <OgreImage.h>
#include <OgreLogManager.h>
#include <OgrePixelFormat.h>
#include <OgreRenderWindow.h>
#include <OgreViewport.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
constexpr int kMostNumbers = 999999;

bool exists(const std::string& path)
{
    // A name that cannot be checked counts as taken, so the search passes over it.
    std::error_code error;
    return std::filesystem::exists(path, error) || error;
}

void setOverlays(Ogre::RenderWindow* window, bool enabled)
{
    for (unsigned short i = 0; i < window->getNumViewports(); ++i)
        window->getViewport(i)->setOverlaysEnabled(enabled);
}
} // namespace

bool Screenshots::request(const char* path, std::string& chosen, std::string& reason)
{
    if (path)
        chosen = path;
    else
    {
        chosen.clear();
        char name[32];
        // The number has at least four digits and grows when needed: 1 gives vellicor-0001.png,
        // 10000 gives vellicor-10000.png.
        for (int n = 1; n <= kMostNumbers && chosen.empty(); ++n)
        {
            std::snprintf(name, sizeof name, "vellicor-%04d.png", n);
            if (!exists(name))
                chosen = name;
        }
        if (chosen.empty())
        {
            reason = "every name from vellicor-0001.png to vellicor-999999.png is taken";
            return false;
        }
    }
    if (chosen.empty())
    {
        reason = "an empty path names no file";
        return false;
    }
    // Opening also creates the file, so a second request without a path, before the first is
    // drawn, finds this name taken and gets the next number.
    std::FILE* file = std::fopen(chosen.c_str(), "ab"); // made if new, left as it is if not
    if (!file)
    {
        reason = "cannot write \"" + chosen + "\": " + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    mPaths.push_back(chosen);
    return true;
}

void Screenshots::beforeRender()
{
    if (mPaths.empty() || mHidden)
        return;
    setOverlays(mWindow, false);
    mHidden = true;
}

void Screenshots::afterRender()
{
    if (!mHidden)
        return;
    mHidden = false;
    // The queue is emptied before anything can throw, so a failed picture is not tried again at
    // the next frame.
    const std::vector<std::string> paths = std::move(mPaths);
    mPaths.clear();
    try
    {
        const Ogre::uint32 width = mWindow->getWidth(), height = mWindow->getHeight();
        Ogre::Image image(Ogre::PF_BYTE_RGB, width, height);
        mWindow->copyContentsToMemory(Ogre::Box(0, 0, width, height), image.getPixelBox());
        const Ogre::DataStreamPtr png = image.encode("png");
        // Encoded once; each path gets the same bytes.
        const std::string bytes = png->getAsString();
        for (const std::string& path : paths)
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), std::streamsize(bytes.size()));
            if (!out)
                Ogre::LogManager::getSingleton().logError("screenshot: cannot write " + path);
        }
    }
    catch (const std::exception& e) // a frame the engine could not read or encode
    {
        Ogre::LogManager::getSingleton().logError(std::string("screenshot: ") + e.what());
    }
    // After the catch, so that the overlays also return when reading or encoding failed.
    setOverlays(mWindow, true);
}
