// Starts either as the program does, up to its first rendered frame, or as
// the bare engine does the same visible work, then reports when each step
// ended and shuts down.
//
//   vellicor_bench_startup program|engine <working folder> <report fd>
//
// The program runs its own start-up (Vellicor::initialise) with the
// dialog's choice restored from the settings file, which is what the dialog
// itself starts from: the dialog waits for a click, and its time on screen
// belongs to the user.

#include "Monotonic.h"

#include "app/EngineFailure.h"
#include "support/UnattendedVellicor.h"

#include <Ogre.h>

#include <unistd.h>

#include <cstdlib>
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

void renderFirstFrame(Ogre::Root& root)
{
    FirstFrame firstFrame;
    root.addFrameListener(&firstFrame);
    root.startRendering();
    root.removeFrameListener(&firstFrame);
}

// The program's start: the root and resource list are done when the dialog
// step begins; the window is done when the program says it is open.
class MarkedProgram : public UnattendedVellicor
{
protected:
    bool showConfiguration() override
    {
        mark("resources");
        return UnattendedVellicor::showConfiguration();
    }
    void windowOpened() override { mark("window"); }
};

void startProgram()
{
    MarkedProgram program;
    program.initialise();
    mark("scene");
    renderFirstFrame(*program.root());
}

// The engine alone: the program's files, its resources declared as the
// list stands, and the scene manager, camera and viewport without which
// nothing is rendered.
void startBareEngine()
{
    auto root = std::make_unique<Ogre::Root>("plugins_d.cfg", "ogre_d.cfg", "Ogre.log");
    Ogre::ConfigFile list;
    list.load("resources_d.cfg", "\t:=", true);
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const auto& section : list.getSettingsBySection())
        for (const auto& setting : section.second)
            groups.addResourceLocation(setting.second, setting.first, section.first, false, true);
    mark("resources");
    if (!root->restoreConfig())
        throw std::runtime_error("no usable settings in ogre_d.cfg");
    Ogre::RenderWindow* window = root->initialise(true, "OGRE Render Window");
    mark("window");
    window->addViewport(root->createSceneManager()->createCamera("Camera"));
    groups.initialiseAllResourceGroups();
    mark("scene");
    renderFirstFrame(*root);
}

void printFailure(const std::string& text)
{
    std::cerr << "start-up failed: " << text << "\n";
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
            startBareEngine();
        else
            startProgram();
    }
    catch (const Ogre::Exception& e)
    {
        if (reportEngineFailure(e, printFailure) == AfterFailure::ExitInHandler)
            std::exit(1);
        return 1;
    }
    catch (const std::exception& e)
    {
        printFailure(e.what());
        return 1;
    }
    return 0;
}
