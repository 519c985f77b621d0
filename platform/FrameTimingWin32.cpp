#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include "FrameTiming.h"

double displayRefreshRate(Ogre::RenderWindow* /*window*/)
{
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode))
        return 0;
    // 0 and 1 mean "the hardware's default", which the system does not tell.
    return mode.dmDisplayFrequency > 1 ? double(mode.dmDisplayFrequency) : 0;
}

// The window's key messages queue on this thread, which the wait watches.
struct FrameWait::Watch
{
};

FrameWait::FrameWait(Ogre::RenderWindow* /*window*/)
{
    // Waits count in the system's timer ticks, 15.6 ms unless asked for
    // finer ones: a 60 Hz frame would come at 32 Hz. The finer tick lasts
    // while the frames are paced.
    timeBeginPeriod(1);
}

FrameWait::~FrameWait()
{
    timeEndPeriod(1);
}

bool FrameWait::until(std::chrono::steady_clock::time_point when)
{
    // Rounded up: with less than a millisecond left, a wait of none would
    // come straight back, and the loop would spin until the frame is due.
    const auto left = when - std::chrono::steady_clock::now();
    const auto milliseconds =
        left > left.zero() ? std::chrono::ceil<std::chrono::milliseconds>(left).count() : 0;
    // Wakes for a key message already waiting as well as for a new one.
    return MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(milliseconds), QS_KEY,
                                       MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
}

std::chrono::milliseconds FrameWait::inputLook()
{
    return std::chrono::milliseconds(50);
}
