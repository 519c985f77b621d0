#pragma once

#include "Verdicts.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A run's error, in the benchmark library's two shapes: error_occurred and
// error_message up to version 1.7 (Debian 12), skipped and skip_message
// from 1.8 (Debian 13), where skipped is SkippedWithError (2) for an error.
namespace runError
{
template <typename Run>
auto of(const Run& run, int) -> decltype(run.error_occurred, std::optional<std::string>())
{
    return run.error_occurred ? std::optional<std::string>(run.error_message) : std::nullopt;
}
template <typename Run> std::optional<std::string> of(const Run& run, long)
{
    return static_cast<int>(run.skipped) == 2 ? std::optional<std::string>(run.skip_message)
                                              : std::nullopt;
}
template <typename Run>
auto mark(Run& run, const std::string& message, int) -> decltype(run.error_occurred, void())
{
    run.error_occurred = true;
    run.error_message = message;
}
template <typename Run> void mark(Run& run, const std::string& message, long)
{
    run.skipped = decltype(run.skipped)(2);
    run.skip_message = message;
}
} // namespace runError

// The error of a run, or nothing when it ran.
template <typename Run> std::optional<std::string> errorOf(const Run& run)
{
    return runError::of(run, 0);
}
// Marks a run as failed with the message, as SkipWithError does.
template <typename Run> void markError(Run& run, const std::string& message)
{
    runError::mark(run, message, 0);
}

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
    Count, // things made, as a plain number
};

// What is compared: time per operation, or a counter's value.
struct Metric
{
    std::string counterName; // empty: real time per operation
    Unit unit = Unit::Seconds;
};

// Prints the usual console report and keeps every repetition, so that the
// end of the run can set each program measurement beside its baseline from
// the same run, with intervals, and judge the goals.
class Summary : public benchmark::ConsoleReporter
{
public:
    // No judgement means the run did not measure what the goal needs.
    using Judge = std::function<std::optional<Judgement>(const Summary&)>;

    Summary();

    void ReportRuns(const std::vector<Run>& runs) override;

    // A row of the table: the program's path beside the baseline, and their
    // ratio repetition by repetition.
    void addPair(const std::string& label, const std::string& program, const std::string& baseline,
                 const Metric& metric);
    // A row without a baseline (a share, a growth, a fixed limit).
    void addSingle(const std::string& label, const std::string& name, const Metric& metric);
    void addGoal(const std::string& goal, Judge judge);

    // One value per repetition; none when the measurement did not run.
    std::optional<Series> series(const std::string& name, const Metric& metric) const;
    std::optional<Series> ratios(const std::string& program, const std::string& baseline,
                                 const Metric& metric) const;

    // The tables; the goals are judged only when `judge` is set.
    void print(std::ostream& out, bool judge) const;
    bool anyFailed() const { return !mErrors.empty(); }
    bool anyMissed() const;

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

// Numbers as the tables show them.
std::string formatValue(double value, Unit unit);
std::string formatSeconds(double value);
std::string formatBytes(double value);
std::string formatRatio(double ratio);
