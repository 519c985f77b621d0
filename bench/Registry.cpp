#include "Benchmarks.h"

#include <algorithm>
#include <vector>

namespace
{
std::vector<std::function<void()>>& releases()
{
    static std::vector<std::function<void()>> list;
    return list;
}

double smallest(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

double largest(const std::vector<double>& v)
{
    return *std::max_element(v.begin(), v.end());
}
} // namespace

benchmark::internal::Benchmark* addBenchmark(const std::string& name,
                                             std::function<void(benchmark::State&)> body)
{
    return benchmark::RegisterBenchmark(name.c_str(),
                                        [body](benchmark::State& state) { body(state); })
        ->ComputeStatistics("min", smallest)
        ->ComputeStatistics("max", largest);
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
