// Starts either as the program does, up to its first rendered frame, or as
// the bare engine does the same visible work, then reports when each step
// ended and shuts down.
//
//   vellicor_bench_startup program|engine <working folder> <report fd>
//
// Or runs the whole program, its render loop included, and measures it:
//
//   vellicor_bench_startup idle <working folder> <report fd>
//     the processor time of the empty scene over kIdleSeconds, as "cores N"
//   vellicor_bench_startup latency-paced|latency-unpaced <folder> <fd>
//     the time from a key sent to the window to the end of the frame that
//     saw it (swapped to the screen), as "latency SECONDS" (the median of
//     kLatencySamples), with frames paced as the program paces them or not
//
// The program runs its own start-up (Vellicor::initialise) with the
// dialog's choice restored from the settings file, which is what the dialog
// itself starts from: the dialog waits for a click, and its time on screen
// belongs to the user.

#include "Monotonic.h"

#include "app/EngineFailure.h"
#include "support/UnattendedVellicor.h"

#include <Ogre.h>

#include "script/ScriptManager.h"

#include <lua.hpp>

#include <sys/resource.h>
#include <unistd.h>
// After the engine's headers: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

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

// ---- The running program ----------------------------------------------------

constexpr double kSettleSeconds = 2; // first frames compile materials and fill caches
constexpr double kIdleSeconds = 5;
constexpr int kLatencySamples = 60;

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage); // every thread: the GL driver's too
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Once the frames have settled, the processor time over kIdleSeconds; then
// ends the render loop.
class IdleMeter : public Ogre::FrameListener
{
public:
    bool frameStarted(const Ogre::FrameEvent&) override
    {
        if (since(mStart) < kSettleSeconds)
            return true;
        if (!mMeasuring)
        {
            mMeasuring = true;
            mFrom = Clock::now();
            mCpuFrom = processorSeconds();
            return true;
        }
        if (since(mFrom) < kIdleSeconds)
            return true;
        const double cores = (processorSeconds() - mCpuFrom) / since(mFrom);
        const std::string line = "cores " + std::to_string(cores) + "\n";
        if (write(sReportFd, line.data(), line.size()) != ssize_t(line.size()))
            throw std::runtime_error("cannot report to the benchmark");
        return false;
    }

private:
    Clock::time_point mStart = Clock::now(), mFrom;
    double mCpuFrom = 0;
    bool mMeasuring = false;
};

// Presses and lets go a key that does nothing (F5, with the console hidden)
// at random moments from a thread of its own, as a user's keyboard does,
// and takes the time until a frame that saw it has been swapped.
class LatencyProbe : public Ogre::FrameListener
{
public:
    LatencyProbe(Ogre::RenderWindow* window, const UnattendedVellicor& program) : mProgram(program)
    {
        window->getCustomAttribute("WINDOW", &mWindow);
    }
    ~LatencyProbe() override
    {
        mStop = true;
        if (mSender.joinable())
            mSender.join();
    }
    LatencyProbe(const LatencyProbe&) = delete;
    LatencyProbe& operator=(const LatencyProbe&) = delete;

    bool frameEnded(const Ogre::FrameEvent&) override
    {
        if (!mSender.joinable())
        {
            mStart = Clock::now();
            mSender = std::thread([this] { sendKeys(); });
        }
        const bool held = f5Held();
        const long long sent = mSentAt;
        if (held && sent != 0 && !mSeenDown)
        {
            mSamples.push_back(double(Clock::now().time_since_epoch().count() - sent) * 1e-9);
            mSeenDown = true;
        }
        if (!held && mSeenDown && mReleased)
        {
            mSeenDown = false;
            mReleased = false;
            mSentAt = 0; // the sender's turn again
        }
        if (int(mSamples.size()) < kLatencySamples || since(mStart) < kSettleSeconds)
            return !mFailed;
        mStop = true; // no key may go to the window once it closes
        mSender.join();
        std::sort(mSamples.begin(), mSamples.end());
        const std::string line = "latency " + std::to_string(mSamples[mSamples.size() / 2]) + "\n";
        if (write(sReportFd, line.data(), line.size()) != ssize_t(line.size()))
            throw std::runtime_error("cannot report to the benchmark");
        return false;
    }

private:
    static_assert(std::is_same_v<Clock::duration, std::chrono::nanoseconds>);

    // As a script sees it: keyDown("f5") in the program's own state.
    bool f5Held() const
    {
        lua_State* L = mProgram.scripts()->state();
        lua_getglobal(L, "keyDown");
        lua_pushliteral(L, "f5");
        const bool held = lua_pcall(L, 1, 1, 0) == LUA_OK && lua_toboolean(L, -1);
        lua_pop(L, 1);
        return held;
    }

    void send(Display* display, int type, unsigned keycode)
    {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = display;
        event.xkey.window = Window(mWindow);
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.time = CurrentTime;
        event.xkey.keycode = keycode;
        event.xkey.same_screen = True;
        // Every client that listens for the window's keys gets it.
        XSendEvent(display, Window(mWindow), True, KeyPressMask | KeyReleaseMask, &event);
        XFlush(display);
    }

    void sendKeys()
    {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
        {
            mFailed = true; // ends the loop without a report
            return;
        }
        const unsigned f5 = XKeysymToKeycode(display, XK_F5);
        std::mt19937 random(26);
        std::uniform_int_distribution<int> pauseMs(5, 40); // between the frames of any rate
        while (!mStop)
        {
            while (kSettleSeconds > since(mStart) && !mStop)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
            mSentAt = Clock::now().time_since_epoch().count();
            send(display, KeyPress, f5);
            while (!mSeenDown && !mStop)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
            send(display, KeyRelease, f5);
            mReleased = true;
            while (mSentAt != 0 && !mStop)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        XCloseDisplay(display);
    }

    std::size_t mWindow = 0;
    Clock::time_point mStart;
    std::thread mSender;
    std::atomic<long long> mSentAt{0}; // when the press went; 0: none waiting
    std::atomic<bool> mSeenDown{false}, mReleased{false}, mStop{false};
    std::vector<double> mSamples;
    std::atomic<bool> mFailed{false};
    const UnattendedVellicor& mProgram; // its script manager, made after the window
};

// The program as a user runs it, with a listener that measures it.
template <typename Meter> class MeasuredProgram : public UnattendedVellicor
{
public:
    std::unique_ptr<Meter> meter;

protected:
    void windowOpened() override
    {
        if constexpr (std::is_constructible_v<Meter, Ogre::RenderWindow*,
                                              const UnattendedVellicor&>)
            meter = std::make_unique<Meter>(window(), *this);
        else
            meter = std::make_unique<Meter>();
        root()->addFrameListener(meter.get());
    }
};

template <typename Meter> void runMeasured()
{
    MeasuredProgram<Meter> program;
    program.run(); // shuts the engine down too: the meter outlives the root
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
    std::cerr << "usage: vellicor_bench_startup program|engine|idle|latency-paced|latency-unpaced "
                 "<working folder> <report fd>\n";
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return usage();
    const std::string mode = argv[1];
    sReportFd = std::atoi(argv[3]);
    const bool latency = mode == "latency-paced" || mode == "latency-unpaced";
    if ((mode != "program" && mode != "engine" && mode != "idle" && !latency) || sReportFd <= 2)
        return usage();
    if (mode == "latency-unpaced")
        setenv("VELLICOR_UNPACED_FRAMES", "1", 1);
    try
    {
        if (chdir(argv[2]) != 0)
            throw std::runtime_error(std::string("cannot enter ") + argv[2]);
        if (mode == "idle")
            runMeasured<IdleMeter>();
        else if (latency)
            runMeasured<LatencyProbe>();
        else
        {
            mark("main");
            if (mode == "engine")
                startBareEngine();
            else
                startProgram();
        }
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
