#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

class Summary;

// Each registers its measurements and adds their rows and goals.
void registerSceneBenchmarks(Summary& summary);   // createObject, setPosition
void registerScriptBenchmarks(Summary& summary);  // one-line chunks
void registerConsoleBenchmarks(Summary& summary); // key handling
void registerFrameBenchmarks(Summary& summary);   // per-frame work
void registerStartupBenchmarks(Summary& summary); // process start to first frame
void registerMemoryBenchmarks(Summary& summary);  // resident size and per-object bytes

// The child process the memory benchmarks start: runs the lines, writes
// the measurements to the descriptor.
int runMemoryChild(const std::string& runner, int lines, int reportFd);

// Registers a measurement that reports its spread (min and max) besides
// the usual aggregates.
benchmark::internal::Benchmark* addBenchmark(const std::string& name,
                                             std::function<void(benchmark::State&)> body);

// Parts that must go before the engine stops, released in reverse order.
void atRelease(std::function<void()> release);
void releaseAll();
