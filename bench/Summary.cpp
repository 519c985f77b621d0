#include "Summary.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace
{
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double counterValue(const benchmark::BenchmarkReporter::Run& run, const std::string& name)
{
    const auto it = run.counters.find(name);
    return it == run.counters.end() ? std::nan("") : double(it->second.value);
}

// Seconds per operation, from the time the run measured (manual time when
// the benchmark sets it).
double perOperation(const benchmark::BenchmarkReporter::Run& run)
{
    const double ops = counterValue(run, counter::kOps);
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
    return fixed(value, value >= 100 ? 0 : value >= 10 ? 1 : 2);
}
} // namespace

std::string formatValue(double value, Unit unit)
{
    if (unit == Unit::Bytes)
    {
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
    return threeDigits(value * 1e9) + " ns";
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
        const std::string name = run.run_name.function_name;
        if (run.error_occurred)
            mErrors[name] = run.error_message;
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

std::optional<Stats> Summary::stats(const std::string& name, const Metric& metric) const
{
    const auto it = mRuns.find(name);
    if (it == mRuns.end() || it->second.empty())
        return std::nullopt;
    std::vector<double> values;
    for (const Run& run : it->second)
        values.push_back(metric.counterName.empty() ? perOperation(run)
                                                    : counterValue(run, metric.counterName));
    if (std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); }))
        return std::nullopt;
    Stats s;
    s.median = median(values);
    s.min = *std::min_element(values.begin(), values.end());
    s.max = *std::max_element(values.begin(), values.end());
    s.samples = int(values.size());
    return s;
}

std::optional<double> Summary::ratio(const std::string& program, const std::string& baseline,
                                     const Metric& metric) const
{
    const auto p = stats(program, metric), b = stats(baseline, metric);
    if (!p || !b || b->median == 0)
        return std::nullopt;
    return p->median / b->median;
}

std::string Summary::cell(const std::string& name, const Metric& metric) const
{
    if (const auto e = mErrors.find(name); e != mErrors.end())
        return "failed: " + e->second;
    const auto s = stats(name, metric);
    if (!s)
        return "not run";
    return formatValue(s->median, metric.unit) + " [" + formatValue(s->min, metric.unit) + " .. " +
           formatValue(s->max, metric.unit) + "]";
}

void Summary::print(std::ostream& out) const
{
    out << "\nProgram against baseline, same run: median [min .. max] over repetitions\n\n"
        << "| measurement | program | baseline | ratio |\n|---|---|---|---|\n";
    for (const Row& row : mRows)
    {
        std::string ratioText = "";
        if (!row.baseline.empty())
        {
            const auto r = ratio(row.program, row.baseline, row.metric);
            ratioText = r ? formatRatio(*r) : "-";
        }
        out << "| " << row.label << " | " << cell(row.program, row.metric) << " | "
            << (row.baseline.empty() ? "" : cell(row.baseline, row.metric)) << " | " << ratioText
            << " |\n";
    }
    out << "\n| goal | measured | verdict |\n|---|---|---|\n";
    for (const Goal& goal : mGoals)
    {
        const auto verdict = goal.judge(*this);
        out << "| " << goal.text << " | " << (verdict ? verdict->measured : "not measured") << " | "
            << (!verdict       ? "-"
                : verdict->met ? "met"
                               : "MISSED")
            << " |\n";
    }
    for (const auto& [name, message] : mErrors)
        out << "\nFAILED " << name << ": " << message << "\n";
    out.flush();
}
