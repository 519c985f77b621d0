/*
 * Collects the benchmark runs as they are reported and turns them into tables of measurements and
 * goals. ReportRuns files each repetition, or its error, under the benchmark's name; rows and
 * goals are only descriptions until print or anyMissed evaluates them against those runs. Both
 * should therefore be called after the benchmarks have finished. Missing or failed results travel
 * as an empty optional and end up as text in a cell, never as a number.
 */
#include "Summary.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace
{
double counterValue(const benchmark::BenchmarkReporter::Run& run, const std::string& name)
{
    const auto it = run.counters.find(name);
    // NaN marks a counter the run does not have; series checks for it and then returns nothing.
    return it == run.counters.end() ? std::nan("") : double(it->second.value);
}

// Seconds per operation, from the time the run measured (manual time when
// the benchmark sets it).
double perOperation(const benchmark::BenchmarkReporter::Run& run)
{
    const double ops = counterValue(run, counter::kOps);
    // The accumulated time covers all iterations: 0.02 s over 4 iterations is 5 ms each, and with
    // 10000 operations per iteration that is 500 ns per operation.
    const double perIteration = run.real_accumulated_time / double(run.iterations);
    return std::isnan(ops) ? perIteration : perIteration / ops;
}

std::string fixed(double value, int digits)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(digits) << value;
    return text.str();
}

std::string threeDigits(double value)
{
    const double magnitude = std::fabs(value);
    // 123.4 becomes 123, 12.34 becomes 12.3 and 1.234 becomes 1.23. The digits are chosen before
    // rounding, so 99.96 comes out as 100.0.
    return fixed(value, magnitude >= 100 ? 0 : magnitude >= 10 ? 1 : 2);
}
} // namespace

std::string formatValue(double value, Unit unit)
{
    if (unit == Unit::Count)
        return threeDigits(value);
    if (unit == Unit::Bytes)
    {
        // The unit is chosen by size without the sign, so negative values scale the same way; 1536
        // becomes 1.50 KiB.
        const double magnitude = std::fabs(value);
        if (magnitude >= 1024.0 * 1024.0)
            return threeDigits(value / (1024.0 * 1024.0)) + " MiB";
        if (magnitude >= 1024.0)
            return threeDigits(value / 1024.0) + " KiB";
        return threeDigits(value) + " B";
    }
    const double magnitude = std::fabs(value);
    if (magnitude >= 1.0)
        return threeDigits(value) + " s";
    if (magnitude >= 1e-3)
        return threeDigits(value * 1e3) + " ms";
    if (magnitude >= 1e-6)
        return threeDigits(value * 1e6) + " us";
    // Anything below a microsecond ends here, zero included, which prints as 0.00 ns.
    return threeDigits(value * 1e9) + " ns";
}

std::string formatSeconds(double value)
{
    return formatValue(value, Unit::Seconds);
}

std::string formatBytes(double value)
{
    return formatValue(value, Unit::Bytes);
}

std::string formatRatio(double ratio)
{
    return fixed(ratio, 3);
}

Summary::Summary() : benchmark::ConsoleReporter(OO_Tabular) {}

// Repetitions are kept for the summary; the console shows the aggregates
// when there are any, so that the report stays readable.
void Summary::ReportRuns(const std::vector<Run>& runs)
{
    std::vector<Run> aggregates;
    for (const Run& run : runs)
    {
        // function_name is the name as registered, without suffixes such as those for repetitions
        // or manual time, so lookups by the registered name succeed.
        const std::string name = run.run_name.function_name;
        // Errors are tested first, so a failed run never gets among the values. Aggregates are
        // kept out of mRuns too, because a mean or median would otherwise count as one more
        // repetition.
        if (const std::optional<std::string> error = errorOf(run))
            mErrors[name] = *error;
        else if (run.run_type == Run::RT_Aggregate)
            aggregates.push_back(run);
        else
            mRuns[name].push_back(run);
    }
    ConsoleReporter::ReportRuns(aggregates.empty() ? runs : aggregates);
}

void Summary::addPair(const std::string& label, const std::string& program,
                      const std::string& baseline, const Metric& metric)
{
    mRows.push_back({label, program, baseline, metric});
}

void Summary::addSingle(const std::string& label, const std::string& name, const Metric& metric)
{
    mRows.push_back({label, name, "", metric});
}

void Summary::addGoal(const std::string& goal, Judge judge)
{
    mGoals.push_back({goal, std::move(judge)});
}

std::optional<Series> Summary::series(const std::string& name, const Metric& metric) const
{
    const auto it = mRuns.find(name);
    // One failed repetition rules out the whole benchmark, even if others succeeded.
    if (it == mRuns.end() || it->second.empty() || mErrors.count(name))
        return std::nullopt;
    Series values;
    for (const Run& run : it->second)
        values.push_back(metric.counterName.empty() ? perOperation(run)
                                                    : counterValue(run, metric.counterName));
    // A single repetition without the counter voids the series, since dropping just that value
    // would shift the pairing in ratios.
    if (std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); }))
        return std::nullopt;
    return values;
}

std::optional<Series> Summary::ratios(const std::string& program, const std::string& baseline,
                                      const Metric& metric) const
{
    const auto p = series(program, metric), b = series(baseline, metric);
    if (!p || !b)
        return std::nullopt;
    return combine(*p, *b, [](double x, double y) { return x / y; });
}

std::string Summary::cell(const std::string& name, const Metric& metric) const
{
    // Looked up before the series, which is also empty for a failed benchmark and would make the
    // cell say "not run".
    if (const auto e = mErrors.find(name); e != mErrors.end())
        return "failed: " + e->second;
    const auto s = series(name, metric);
    if (!s)
        return "not run";
    return describe(estimate(*s), [&metric](double v) { return formatValue(v, metric.unit); });
}

bool Summary::anyMissed() const
{
    return std::any_of(mGoals.begin(), mGoals.end(),
                       [this](const Goal& goal)
                       {
                           const auto j = goal.judge(*this);
                           // A goal that could not be measured does not count as missed.
                           return j && j->outcome == Outcome::Missed;
                       });
}

void Summary::print(std::ostream& out, bool judge) const
{
    out << "\nProgram against baseline, same run: median [interval] over the repetitions, the\n"
           "interval holding the median with 95% confidence (from 6 repetitions; the whole\n"
           "range below that); the ratio is taken repetition by repetition\n\n"
        << "| measurement | program | baseline | ratio |\n|---|---|---|---|\n";
    for (const Row& row : mRows)
    {
        std::string ratioText;
        // Rows from addSingle have no baseline, so their ratio stays blank; "-" means there is a
        // baseline but one of the two sides has no usable values.
        if (!row.baseline.empty())
        {
            const auto r = ratios(row.program, row.baseline, row.metric);
            ratioText = r ? describe(estimate(*r), formatRatio) : "-";
        }
        out << "| " << row.label << " | " << cell(row.program, row.metric) << " | "
            << (row.baseline.empty() ? "" : cell(row.baseline, row.metric)) << " | " << ratioText
            << " |\n";
    }
    out << "\n| goal | measured | verdict |\n|---|---|---|\n";
    for (const Goal& goal : mGoals)
    {
        const auto j = goal.judge(*this);
        // With `judge` false the measured value is still shown and only the verdict is withheld.
        out << "| " << goal.text << " | " << (j ? j->measured : "not measured") << " | "
            << (!j      ? "-"
                : judge ? verdictText(*j)
                        : "not judged (--short)")
            << " |\n";
    }
    for (const auto& [name, message] : mErrors)
        out << "\nFAILED " << name << ": " << message << "\n";
    out.flush();
}
