#include "Verdicts.h"
#include "CaseTable.h"

#include <gtest/gtest.h>

#include <string>

// What decides `make bench`'s exit status: the interval the order statistics
// give for the median, and the verdict of a goal against it. Known samples,
// answers worked out by hand from the binomial distribution.
namespace
{
Series oneTo(int n) // 1, 2, ..., n, in a scrambled order
{
    Series values;
    for (int i = 0; i < n; ++i)
        values.push_back(double((i * 7) % n + 1));
    return values;
}

std::string plain(double v)
{
    return std::to_string(int(v));
}

struct EstimateCase
{
    const char* name;
    Series values;
    double median, low, high;
};

void PrintTo(const EstimateCase& c, std::ostream* os)
{
    *os << c.name;
}

class Estimates : public CaseTable<::testing::Test, EstimateCase>
{
};
} // namespace

TEST_P(Estimates, MedianAndTheSignTestsOrderStatistics)
{
    const Estimate e = estimate(GetParam().values);
    EXPECT_EQ(e.samples, int(GetParam().values.size()));
    EXPECT_EQ(e.median, GetParam().median);
    EXPECT_EQ(e.low, GetParam().low);
    EXPECT_EQ(e.high, GetParam().high);
}

// At 5 even the whole range holds the median with only 94% (1 - 2/32); at 6
// it holds it with 97% (1 - 2/64) and the next pair in with 78%; at 9 the
// 2nd and 8th values give 96%; at 20 the 6th and 15th give 96%.
INSTANTIATE_TEST_SUITE_P(Samples, Estimates,
                         ::testing::Values(EstimateCase{"none", {}, 0, 0, 0},
                                           EstimateCase{"one", {4}, 4, 4, 4},
                                           EstimateCase{"five", oneTo(5), 3, 1, 5},
                                           EstimateCase{"six", oneTo(6), 3.5, 1, 6},
                                           EstimateCase{"nine", oneTo(9), 5, 2, 8},
                                           EstimateCase{"twenty", oneTo(20), 10.5, 6, 15}),
                         caseName);

namespace
{
struct VerdictCase
{
    const char* name;
    double limit; // for the values 1 to 10: median 5.5, interval [2 .. 9]
    Outcome outcome;
    int repetitionsNeeded;
    const char* text;
};

void PrintTo(const VerdictCase& c, std::ostream* os)
{
    *os << c.name;
}

class Verdicts : public CaseTable<::testing::Test, VerdictCase>
{
};
} // namespace

TEST_P(Verdicts, AtMostJudgesTheWholeInterval)
{
    const Judgement j = atMost(oneTo(10), GetParam().limit, plain);
    EXPECT_EQ(j.measured, "5 [2 .. 9]");
    EXPECT_EQ(j.outcome, GetParam().outcome);
    EXPECT_EQ(j.repetitionsNeeded, GetParam().repetitionsNeeded);
    EXPECT_EQ(verdictText(j), GetParam().text);
}

// Unresolved, 8 of 10 above the limit: with 15 repetitions falling so, at
// least 12 would be above it, and the 15-repetition interval (the 4th to the
// 12th value) would lie above it.
INSTANTIATE_TEST_SUITE_P(
    Limits, Verdicts,
    ::testing::Values(VerdictCase{"met_at_the_interval_top", 9, Outcome::Met, 0, "met"},
                      VerdictCase{"missed_below_the_interval", 1.5, Outcome::Missed, 0, "MISSED"},
                      VerdictCase{"unresolved_leaning_above", 2.5, Outcome::Unresolved, 15,
                                  "unresolved: about 15 repetitions would decide it"},
                      VerdictCase{"unresolved_evenly_split", 5.5, Outcome::Unresolved, 0,
                                  "unresolved: the repetitions fall on both sides of the "
                                  "limit alike"}),
    caseName);

// A goal over several parts: missed when any part is, met when all are.
TEST(Verdicts, AllOfTakesTheWorstPart)
{
    const auto judged = [](double limit) { return atMost(oneTo(10), limit, plain); };
    const Judgement met = judged(9), missed = judged(1.5), leaning = judged(2.5),
                    even = judged(5.5);
    EXPECT_EQ(allOf({{"a", met}, {"b", met}}).outcome, Outcome::Met);
    EXPECT_EQ(allOf({{"a", met}, {"b", missed}, {"c", leaning}}).outcome, Outcome::Missed);
    const Judgement open = allOf({{"a", met}, {"b", leaning}});
    EXPECT_EQ(open.outcome, Outcome::Unresolved);
    EXPECT_EQ(open.repetitionsNeeded, 15);
    EXPECT_EQ(open.measured, "a 5 [2 .. 9]; b 5 [2 .. 9]");
    EXPECT_EQ(allOf({{"a", leaning}, {"b", even}}).repetitionsNeeded, 0)
        << "a part no number of repetitions decides leaves the whole undecided";
}

// A measurement that did not run, or a goal over nothing, is never met.
TEST(Verdicts, NothingMeasuredIsNeverMet)
{
    const Judgement none = atMost({}, 1e9, plain);
    EXPECT_EQ(none.outcome, Outcome::Unresolved);
    EXPECT_EQ(none.repetitionsNeeded, 0);
    EXPECT_EQ(none.measured, "no repetitions");
    EXPECT_EQ(allOf({}).outcome, Outcome::Unresolved);
    EXPECT_EQ(allOf({{"a", atMost(oneTo(10), 9, plain)}, {"b", none}}).outcome,
              Outcome::Unresolved);
}
