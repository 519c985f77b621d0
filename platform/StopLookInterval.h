#pragma once

#include <chrono>

// How often a running line looks at the window system; see StopRequest.h.
class StopLookInterval
{
public:
    using Clock = std::chrono::steady_clock;

    void restart() { mNext = Clock::now() + kInterval; }
    bool due()
    {
        const Clock::time_point now = Clock::now();
        if (now < mNext)
            return false;
        mNext = now + kInterval;
        return true;
    }

private:
    static constexpr std::chrono::milliseconds kInterval{100};
    Clock::time_point mNext; // the running line's next look
};
