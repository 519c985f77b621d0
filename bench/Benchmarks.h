#pragma once

#include "Verdicts.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

class Summary;

// Each registers its measurements and adds their rows and goals.
void registerSceneBenchmarks(Summary& summary);     // createObject, setPosition
void registerScriptBenchmarks(Summary& summary);    // one-line chunks
void registerConsoleBenchmarks(Summary& summary);   // key handling
void registerFrameBenchmarks(Summary& summary);     // per-frame work
void registerAnimationBenchmarks(Summary& summary); // onFrame turning and colouring objects
void registerDrawBenchmarks(Summary& summary);      // frames a second of many cubes
void registerStartupBenchmarks(Summary& summary);   // process start to first frame
void registerMemoryBenchmarks(Summary& summary);    // resident size and per-object bytes
void registerPacingBenchmarks(Summary& summary);    // idle processor time, key-to-frame latency
void registerOutputBenchmarks(Summary& summary);    // the output panel's prices

// Cost per operation against the scene size, one curve per path.
struct CostCurve
{
    struct Point
    {
        int n;
        Estimate cost;
    };
    std::string panel, title; // curves of one panel share its axes
    std::vector<Point> points;
};
std::vector<CostCurve> sceneCostCurves(const Summary& summary); // createObject, setPosition
// Draws the curves with gnuplot into a PNG; false, with the reason on
// standard error, when it cannot.
bool drawCostPlot(const std::vector<CostCurve>& curves, const std::string& pngFile);

// The child process the memory benchmarks start: runs the lines, writes
// the measurements to the descriptor.
int runMemoryChild(const std::string& runner, int lines, int reportFd);

// Registers a measurement; its repetitions go to the summary.
benchmark::internal::Benchmark* addBenchmark(const std::string& name,
                                             std::function<void(benchmark::State&)> body);

// Parts that must go before the engine stops, released in reverse order.
void atRelease(std::function<void()> release);
void releaseAll();
