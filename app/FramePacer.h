#pragma once

#include <chrono>

// Keeps frames from coming faster than the display shows them. Where vsync
// holds each frame until the display's next refresh, every frame already
// takes its period and nothing waits; where nothing holds them (software
// GL, a virtual display, a driver that ignores vsync) an empty scene would
// draw a thousand frames a second and keep several cores busy for pictures
// nobody sees. A frame that came early waits until it is due; a frame that
// took its period or longer starts at once, and so does one that is early
// by less than a little slack, which vsync's jitter would give.
//
// A frame that can show nothing new (the one before ran no onFrame and saw
// no key) is due kQuietPeriod after the one before instead: a software
// renderer spends a few milliseconds of processor time on every frame, even
// of an empty scene. The caller reads the keyboard while it waits, so the
// frame that shows a key comes at once all the same.
class FramePacer
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr double kDefaultRate = 60; // Hz, where the display does not say
    static constexpr std::chrono::milliseconds kQuietPeriod{150};

    explicit FramePacer(double refreshRate); // Hz; one no display has (0): kDefaultRate

    // When the next frame should start: now, or when it is due. The caller
    // waits until then, or less (a key may wake it), then calls frameStarts.
    Clock::time_point nextFrame(Clock::time_point now, bool quiet = false) const;
    void frameStarts(Clock::time_point now);

    Clock::duration period() const { return mPeriod; }

private:
    Clock::duration mPeriod;
    Clock::duration mSlack;       // early by less than this: starts at once
    Clock::time_point mLastStart; // of the frame before, as it was due
    bool mStarted = false;        // false: no frame before
};
