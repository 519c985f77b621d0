#pragma once

#include <functional>
#include <string>
#include <vector>

// One value per repetition of a measurement, in the order they ran, or a
// quantity made from several measurements repetition by repetition.
using Series = std::vector<double>;

// Element by element over the repetitions both series have.
Series combine(const Series& a, const Series& b, const std::function<double(double, double)>& f);

// The median of the repetitions and an interval that holds the true median
// with at least 95% confidence whatever the distribution of the noise: the
// order statistics the sign test gives. Below six repetitions no such pair
// exists and the interval is the whole range, which holds the median with
// confidence 1 - 2^(1-n) (94% at five).
struct Estimate
{
    double median = 0, low = 0, high = 0;
    int samples = 0;
};
Estimate estimate(const Series& values);

enum class Outcome
{
    Met,        // the whole interval is on the right side of the limit
    Missed,     // the whole interval is on the wrong side
    Unresolved, // the interval holds the limit
};

struct Judgement
{
    std::string measured; // the estimates, in words
    Outcome outcome = Outcome::Unresolved;
    // When unresolved: about how many repetitions would decide it, if the
    // values kept falling on each side as they did; 0 when none would (they
    // fall as often on one side as on the other).
    int repetitionsNeeded = 0;
};

// Judges "at most limit" (or "below limit": the same at the precision of a
// measurement); `format` writes a value in the goal's unit. No repetitions
// are unresolved, never met.
Judgement atMost(const Series& values, double limit,
                 const std::function<std::string(double)>& format);

// A goal that holds for every part (every scene size, every chunk): met when
// all are, missed when any is, otherwise unresolved (no parts included);
// the texts are joined.
Judgement allOf(const std::vector<std::pair<std::string, Judgement>>& parts);

// "1.083 [1.021 .. 1.154]"
std::string describe(const Estimate& e, const std::function<std::string(double)>& format);
// "met", "MISSED", "unresolved: about 14 repetitions would decide it"
std::string verdictText(const Judgement& j);
