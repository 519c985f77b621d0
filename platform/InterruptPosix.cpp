#include "Interrupt.h"

#include <atomic>
#include <csignal>
#include <pthread.h>

namespace
{
std::atomic<InterruptHandler> sHandler{nullptr};
static_assert(std::atomic<InterruptHandler>::is_always_lock_free);
struct sigaction sPrevious = {}; // written before ours can run, read only by it

void onInterrupt(int)
{
    if (InterruptHandler handler = sHandler.load())
        handler();
}
} // namespace

void catchInterrupt(InterruptHandler handler)
{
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
    sigset_t interrupt, before;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, &before); // a new thread starts with its maker's mask
    std::thread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread;
}
