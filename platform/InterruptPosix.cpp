#include "Interrupt.h"

#include <atomic>
#include <csignal>
#include <pthread.h>

namespace
{
std::atomic<InterruptHandler> sHandler{nullptr};
static_assert(std::atomic<InterruptHandler>::is_always_lock_free);
struct sigaction sPrevious = {}; // written before ours can run, read only by it
pthread_t sLuaThread;            // the thread that installed the handler, and runs Lua

void onInterrupt(int)
{
    if (!pthread_equal(pthread_self(), sLuaThread))
    {
        pthread_kill(sLuaThread, SIGINT); // there it is handled, or waits while blocked
        return;
    }
    if (InterruptHandler handler = sHandler.load())
        handler();
}

sigset_t interruptOnly()
{
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    return interrupt;
}
} // namespace

void keepInterruptFromNewThreads()
{
    const sigset_t interrupt = interruptOnly();
    pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
}

void takeInterruptOnThisThread()
{
    const sigset_t interrupt = interruptOnly();
    pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
}

void catchInterrupt(InterruptHandler handler)
{
    sLuaThread = pthread_self();
    sHandler = handler;
    sigaction(SIGINT, nullptr, &sPrevious);
    struct sigaction ours = {};
    ours.sa_handler = onInterrupt;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART; // as signal() sets it: a waiting read goes on waiting
    sigaction(SIGINT, &ours, nullptr);
}

void releaseInterrupt()
{
    sigaction(SIGINT, &sPrevious, nullptr);
}

void passInterruptOn()
{
    if (sPrevious.sa_flags & SA_SIGINFO)
    {
        siginfo_t info = {};
        info.si_signo = SIGINT;
        sPrevious.sa_sigaction(SIGINT, &info, nullptr);
        return;
    }
    if (sPrevious.sa_handler == SIG_IGN)
        return;
    if (sPrevious.sa_handler != SIG_DFL)
    {
        sPrevious.sa_handler(SIGINT);
        return;
    }
    sigaction(SIGINT, &sPrevious, nullptr); // delivered, and fatal, once this handler returns
    raise(SIGINT);
}

std::thread threadWithoutInterrupt(std::function<void()> body)
{
    const sigset_t interrupt = interruptOnly();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &interrupt, &before); // a new thread starts with its maker's mask
    std::thread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread;
}
