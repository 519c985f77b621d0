#include "FramePacer.h"

namespace
{
// A rate outside these is no display's (a virtual one may say 0 or 1).
constexpr double kSlowestRate = 20, kFastestRate = 1000;

double usableRate(double rate)
{
    return rate >= kSlowestRate && rate <= kFastestRate ? rate : FramePacer::kDefaultRate;
}
} // namespace

FramePacer::FramePacer(double refreshRate)
    : mPeriod(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(1 / usableRate(refreshRate)))),
      mSlack(mPeriod / 8)
{
}

FramePacer::Clock::time_point FramePacer::nextFrame(Clock::time_point now, bool quiet) const
{
    const Clock::duration wait = quiet && kQuietPeriod > mPeriod ? kQuietPeriod : mPeriod;
    const Clock::time_point due = mLastStart + wait;
    return mStarted && now < due - mSlack ? due : now;
}

// A frame that starts a little after it was due (a sleep overshoots) counts
// from when it was due, so that frames keep the display's rate.
void FramePacer::frameStarts(Clock::time_point now)
{
    const Clock::time_point due = mLastStart + mPeriod;
    mLastStart = mStarted && now > due && now < due + mSlack ? due : now;
    mStarted = true;
}
