#include "platform/Watchdog.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <set>
#include <string>

namespace
{
std::set<std::string> threadsOfThisProcess()
{
    std::set<std::string> ids;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return ids;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.')
            ids.insert(entry->d_name);
    closedir(tasks);
    return ids;
}

// The signals a thread has blocked, as the kernel reports them.
unsigned long long blockedSignals(const std::string& thread)
{
    std::ifstream status("/proc/self/task/" + thread + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16);
    ADD_FAILURE() << "no signal mask for thread " << thread;
    return 0;
}
} // namespace

// Ctrl-C's handler sets a hook on the running Lua state, which only the
// render thread may do: the watchdog's thread never receives it, from its
// first instruction on, while the thread that made it still does.
TEST(Watchdog, ItsThreadNeverTakesCtrlC)
{
    const std::set<std::string> before = threadsOfThisProcess();
    const Watchdog watchdog(nullptr);
    std::set<std::string> added;
    for (const std::string& id : threadsOfThisProcess())
        if (!before.count(id))
            added.insert(id);
    ASSERT_EQ(added.size(), 1u) << "the watchdog's thread was not found";
    const unsigned long long interrupt = 1ull << (SIGINT - 1);
    EXPECT_NE(blockedSignals(*added.begin()) & interrupt, 0u);
    sigset_t mine;
    pthread_sigmask(SIG_BLOCK, nullptr, &mine);
    EXPECT_FALSE(sigismember(&mine, SIGINT)) << "the render thread must still take it";
}
