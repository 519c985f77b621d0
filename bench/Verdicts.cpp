#include "Verdicts.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kConfidence = 0.95;
constexpr int kMostRepetitions = 1000; // beyond this a goal is taken as undecidable

// The k for which [x(k), x(n+1-k)] (1-based order statistics) holds the
// median with the confidence asked: it misses when k or more values fall on
// one side, so the largest k with 2 P(X <= k-1) <= 1 - confidence for X of
// Binomial(n, 1/2); 1 when even the whole range falls short.
int orderIndex(int n)
{
    const double logHalfN = -n * std::log(2.0);
    double tail = 0; // P(X <= i)
    int k = 1;
    for (int i = 0; i < n / 2; ++i)
    {
        tail += std::exp(std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) +
                         logHalfN);
        if (2 * tail > 1 - kConfidence)
            break;
        k = i + 1;
    }
    return k;
}

// The smallest number of repetitions whose interval would leave the limit
// outside, if a share `lean` of them kept falling on the side most of them
// fell on so far.
int repetitionsToDecide(int n, double lean)
{
    if (lean <= 0.5)
        return 0;
    for (int m = n + 1; m <= kMostRepetitions; ++m)
        if (lean * m >= m + 1 - orderIndex(m))
            return m;
    return 0;
}
} // namespace

Series combine(const Series& a, const Series& b, const std::function<double(double, double)>& f)
{
    Series out;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        out.push_back(f(a[i], b[i]));
    return out;
}

Estimate estimate(const Series& values)
{
    Series v = values;
    std::sort(v.begin(), v.end());
    const int n = int(v.size());
    Estimate e;
    e.samples = n;
    if (n == 0)
        return e;
    e.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    const int k = orderIndex(n);
    e.low = v[k - 1];
    e.high = v[n - k];
    return e;
}

Judgement atMost(const Series& values, double limit,
                 const std::function<std::string(double)>& format)
{
    const Estimate e = estimate(values);
    Judgement j;
    if (values.empty())
    {
        j.measured = "no repetitions"; // nothing measured meets nothing
        return j;
    }
    j.measured = describe(e, format);
    if (e.high <= limit)
        j.outcome = Outcome::Met;
    else if (e.low > limit)
        j.outcome = Outcome::Missed;
    else
    {
        const auto above =
            std::count_if(values.begin(), values.end(), [limit](double v) { return v > limit; });
        const double share = double(above) / double(values.size());
        j.repetitionsNeeded = repetitionsToDecide(int(values.size()), std::max(share, 1 - share));
    }
    return j;
}

Judgement allOf(const std::vector<std::pair<std::string, Judgement>>& parts)
{
    Judgement all;
    bool met = true, missed = false, undecidable = false;
    for (const auto& [name, part] : parts)
    {
        if (!all.measured.empty())
            all.measured += "; ";
        all.measured += name + " " + part.measured;
        met = met && part.outcome == Outcome::Met;
        missed = missed || part.outcome == Outcome::Missed;
        if (part.outcome == Outcome::Unresolved)
        {
            undecidable = undecidable || part.repetitionsNeeded == 0;
            all.repetitionsNeeded = std::max(all.repetitionsNeeded, part.repetitionsNeeded);
        }
    }
    met = met && !parts.empty(); // a goal of no parts was not measured
    all.outcome = missed ? Outcome::Missed : met ? Outcome::Met : Outcome::Unresolved;
    if (undecidable)
        all.repetitionsNeeded = 0;
    return all;
}

std::string describe(const Estimate& e, const std::function<std::string(double)>& format)
{
    return format(e.median) + " [" + format(e.low) + " .. " + format(e.high) + "]";
}

std::string verdictText(const Judgement& j)
{
    switch (j.outcome)
    {
    case Outcome::Met:
        return "met";
    case Outcome::Missed:
        return "MISSED";
    case Outcome::Unresolved:
        break;
    }
    if (j.repetitionsNeeded == 0)
        return "unresolved: the repetitions fall on both sides of the limit alike";
    return "unresolved: about " + std::to_string(j.repetitionsNeeded) +
           " repetitions would decide it";
}
