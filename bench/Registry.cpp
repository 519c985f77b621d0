/*
 * Registers benchmarks under names built at run time and keeps a list of release callbacks, which
 * run last added first.
 */
#include "Benchmarks.h"

#include <vector>

namespace
{
std::vector<std::function<void()>>& releases()
{
    // Built on first use, so a callback can be added even during another file's static
    // initialisation.
    static std::vector<std::function<void()>> list;
    return list;
}

} // namespace

benchmark::internal::Benchmark* addBenchmark(const std::string& name,
                                             std::function<void(benchmark::State&)> body)
{
    return benchmark::RegisterBenchmark(name.c_str(),
                                        [body](benchmark::State& state) { body(state); });
}

void atRelease(std::function<void()> release)
{
    releases().push_back(std::move(release));
}

void releaseAll()
{
    auto& list = releases();
    while (!list.empty())
    {
        list.back()();
        list.pop_back();
    }
}
