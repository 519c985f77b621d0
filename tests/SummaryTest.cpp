#include "Summary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

// The benchmarks' summary: the values it takes from each repetition, the
// rows and goals it prints, and what makes `make bench` fail. Runs made by
// hand, as the benchmark library reports them.
namespace
{
using BenchRun = benchmark::BenchmarkReporter::Run;

BenchRun repetition(const std::string& name, double seconds, int iterations, double ops = 0)
{
    BenchRun run;
    run.run_name.function_name = name;
    run.iterations = iterations;
    run.real_accumulated_time = seconds;
    if (ops > 0)
        run.counters[counter::kOps] = ops;
    return run;
}

BenchRun failure(const std::string& name, const std::string& message)
{
    BenchRun run = repetition(name, 1, 1);
    markError(run, message);
    return run;
}

BenchRun withCounter(BenchRun run, const std::string& counter, double value)
{
    run.counters[counter] = value;
    return run;
}

std::string plain(double v)
{
    return std::to_string(int(v));
}

class SummaryTest : public ::testing::Test
{
protected:
    SummaryTest()
    {
        summary.SetOutputStream(&console);
        summary.SetErrorStream(&console);
    }
    std::string printed(bool judge)
    {
        std::ostringstream out;
        summary.print(out, judge);
        return out.str();
    }

    std::ostringstream console;
    Summary summary;
};
} // namespace

// Time per operation: the iteration's time over its operations, or over
// nothing when a benchmark counts none; a counter's value as it is.
TEST_F(SummaryTest, SeriesHoldOneValuePerRepetition)
{
    summary.ReportRuns({repetition("fast", 2.0, 1000, 10), repetition("fast", 4.0, 1000, 10)});
    summary.ReportRuns({withCounter(repetition("grow", 1, 1), "bytes", 512)});
    summary.ReportRuns({repetition("plain", 3.0, 3)});
    EXPECT_EQ(summary.series("fast", {}), (Series{2e-4, 4e-4}));
    EXPECT_EQ(summary.series("plain", {}), (Series{1.0}));
    EXPECT_EQ(summary.series("grow", {"bytes", Unit::Bytes}), (Series{512}));
    EXPECT_FALSE(summary.series("grow", {"other", Unit::Count})) << "a counter it never set";
    EXPECT_FALSE(summary.series("never", {})) << "a measurement that did not run";
    EXPECT_EQ(summary.ratios("fast", "plain", {}), (Series{2e-4}))
        << "repetition by repetition, as far as both go";
}

// The library's aggregates (mean, median) are shown on the console but are
// no repetitions.
TEST_F(SummaryTest, AggregatesAreNoRepetitions)
{
    BenchRun mean = repetition("x", 100, 1);
    mean.run_type = BenchRun::RT_Aggregate;
    mean.aggregate_name = "mean";
    summary.ReportRuns({repetition("x", 1, 1), mean});
    EXPECT_EQ(summary.series("x", {}), (Series{1}));
}

// A failed measurement has no series, shows its message in its cell and at
// the end, and fails the run; its goal reads as not measured.
TEST_F(SummaryTest, AFailedMeasurementFailsTheRunAndIsNeverJudged)
{
    summary.ReportRuns({failure("broken", "the scene did not take 10 objects")});
    summary.addSingle("a broken row", "broken", {});
    summary.addGoal("broken at most 1 s",
                    [](const Summary& s) -> std::optional<Judgement>
                    {
                        const auto values = s.series("broken", {});
                        if (!values)
                            return std::nullopt;
                        return atMost(*values, 1, plain);
                    });
    EXPECT_TRUE(summary.anyFailed());
    EXPECT_FALSE(summary.anyMissed());
    const std::string text = printed(true);
    EXPECT_NE(text.find("| a broken row | failed: the scene did not take 10 objects |"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("| broken at most 1 s | not measured | - |"), std::string::npos) << text;
    EXPECT_NE(text.find("FAILED broken: the scene did not take 10 objects"), std::string::npos)
        << text;
}

// Rows set the program beside its baseline with the ratio; goals are
// judged only when asked, and a missed one is what anyMissed reports.
TEST_F(SummaryTest, RowsAndGoals)
{
    for (double seconds : {2.0, 2.0, 2.0, 2.0, 2.0, 2.0})
        summary.ReportRuns({repetition("program", seconds, 1), repetition("baseline", 1, 1)});
    summary.addPair("program against baseline", "program", "baseline", {});
    summary.addGoal("ratio at most 1.5",
                    [](const Summary& s) -> std::optional<Judgement>
                    { return atMost(*s.ratios("program", "baseline", {}), 1.5, formatRatio); });
    EXPECT_FALSE(summary.anyFailed());
    EXPECT_TRUE(summary.anyMissed());
    const std::string judged = printed(true);
    EXPECT_NE(judged.find("| program against baseline | 2.00 s [2.00 s .. 2.00 s] | "
                          "1.00 s [1.00 s .. 1.00 s] | 2.000 [2.000 .. 2.000] |"),
              std::string::npos)
        << judged;
    EXPECT_NE(judged.find("| ratio at most 1.5 | 2.000 [2.000 .. 2.000] | MISSED |"),
              std::string::npos)
        << judged;
    const std::string quick = printed(false);
    EXPECT_NE(quick.find("| not judged (--short) |"), std::string::npos) << quick;
}

// The units as the tables write them.
TEST(SummaryFormat, Units)
{
    EXPECT_EQ(formatSeconds(1.5e-7), "150 ns");
    EXPECT_EQ(formatSeconds(2.5e-5), "25.0 us");
    EXPECT_EQ(formatSeconds(0.0167), "16.7 ms");
    EXPECT_EQ(formatSeconds(3), "3.00 s");
    EXPECT_EQ(formatBytes(100), "100 B");
    EXPECT_EQ(formatBytes(2048), "2.00 KiB");
    EXPECT_EQ(formatBytes(3.5 * 1024 * 1024), "3.50 MiB");
    EXPECT_EQ(formatValue(-12.34, Unit::Count), "-12.3");
    EXPECT_EQ(formatRatio(1.08349), "1.083");
}
