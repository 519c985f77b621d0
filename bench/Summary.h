#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Counter names the benchmarks set and the summary reads.
namespace counter
{
// Operations one iteration performs; time per operation is the iteration's
// time divided by this.
inline const char* const kOps = "ops";
} // namespace counter

enum class Unit
{
    Seconds,
    Bytes,
};

// What is compared: time per operation, or a counter's value.
struct Metric
{
    std::string counterName; // empty: real time per operation
    Unit unit = Unit::Seconds;
};

struct Stats
{
    double median = 0, min = 0, max = 0;
    int samples = 0;
};

// A goal's outcome; `measured` says what the numbers were.
struct Verdict
{
    std::string measured;
    bool met = false;
};

// Prints the usual console report and keeps every repetition, so that the
// end of the run can set each program measurement beside its baseline from
// the same run and judge the goals on medians.
class Summary : public benchmark::ConsoleReporter
{
public:
    using Judge = std::function<std::optional<Verdict>(const Summary&)>;

    Summary();

    void ReportRuns(const std::vector<Run>& runs) override;

    // A row of the table: the program's path beside the baseline.
    void addPair(const std::string& label, const std::string& program, const std::string& baseline,
                 const Metric& metric);
    // A row without a baseline (a share, a growth, a fixed limit).
    void addSingle(const std::string& label, const std::string& name, const Metric& metric);
    // Judged when printed; no verdict means the run did not measure it.
    void addGoal(const std::string& goal, Judge judge);

    std::optional<Stats> stats(const std::string& name, const Metric& metric) const;
    // Median of the program over median of the baseline.
    std::optional<double> ratio(const std::string& program, const std::string& baseline,
                                const Metric& metric) const;

    void print(std::ostream& out) const;
    bool anyFailed() const { return !mErrors.empty(); }

private:
    struct Row
    {
        std::string label, program, baseline; // baseline empty for a single
        Metric metric;
    };
    struct Goal
    {
        std::string text;
        Judge judge;
    };

    std::string cell(const std::string& name, const Metric& metric) const;

    std::map<std::string, std::vector<Run>> mRuns; // by registered name
    std::map<std::string, std::string> mErrors;    // by registered name
    std::vector<Row> mRows;
    std::vector<Goal> mGoals;
};

// Numbers as the table shows them.
std::string formatValue(double value, Unit unit);
std::string formatRatio(double ratio);
