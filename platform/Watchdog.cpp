#include "Watchdog.h"

#include "WatchdogSenses.h"

namespace
{
using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kLookEvery{50};
constexpr std::chrono::seconds kNotAnswering{1};    // no frame for this long
constexpr std::chrono::seconds kEscapeHeldFor{2};   // then Escape held this long
constexpr std::chrono::seconds kCloseWaitingFor{1}; // or a close request left this long
constexpr std::chrono::seconds kExitStepTakesAtMost{3};

// How long something has been seen without a break; reset when it is not.
class Held
{
public:
    bool atLeast(bool seen, Clock::time_point now, Clock::duration span)
    {
        if (!seen)
        {
            mSince = Clock::time_point();
            return false;
        }
        if (mSince == Clock::time_point())
            mSince = now;
        return now - mSince >= span;
    }

private:
    Clock::time_point mSince; // zero: not seen at the last look
};
} // namespace

Watchdog::Watchdog(Ogre::RenderWindow* window)
    : mSenses(std::make_unique<Senses>(window)),
      mLastRound(Clock::now().time_since_epoch().count()), mExitDeadline(0),
      mThread([this] { watch(); })
{
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mQuit = true;
    }
    mWake.notify_one();
    mThread.join();
}

void Watchdog::loopCameRound()
{
    mLastRound = Clock::now().time_since_epoch().count();
}

void Watchdog::loopEnded()
{
    mLoopEnded = true;
}

void Watchdog::exitStepStarts()
{
    mExitDeadline = (Clock::now() + kExitStepTakesAtMost).time_since_epoch().count();
}

void Watchdog::exitStepDone()
{
    mExitDeadline = 0;
}

void Watchdog::letGoOfWindow()
{
    std::lock_guard<std::mutex> lock(mMutex); // the watching thread holds it while it looks
    mSenses.reset();
}

void Watchdog::watch()
{
    Held escape, close;
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mWake.wait_for(lock, kLookEvery, [this] { return mQuit; }))
    {
        const Clock::time_point now = Clock::now();
        const Clock::rep deadline = mExitDeadline;
        if (deadline != 0 && now.time_since_epoch().count() >= deadline)
            endNotResponding();
        const Clock::time_point lastRound{Clock::duration(mLastRound.load())};
        const bool stuck = mSenses && !mLoopEnded && now - lastRound >= kNotAnswering;
        // Both are looked at every time, so that each one's span is its own.
        const bool escapeLongEnough =
            escape.atLeast(stuck && mSenses->escapeHeld(), now, kEscapeHeldFor);
        const bool closeLongEnough =
            close.atLeast(stuck && mSenses->closeRequested(), now, kCloseWaitingFor);
        if (escapeLongEnough || closeLongEnough)
            endNotResponding();
    }
}
