/*
 * Condenses a list of numbers into a summary, and judges whether two lists differ by more than
 * chance. The two functions share no state and sort copies, so the caller's values keep their
 * order. The test pools both lists, ranks them together and turns one side's rank sum into a
 * p-value.
 */
#include "console/Statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

namespace orvane::console {

TSummary Summarise(std::span<const double> values) {
    if (values.empty()) return {};
    std::vector<double> sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    TSummary summary;
    // An even count takes the mean of the two middle values: 1, 2, 4, 9 gives 3.
    summary.median = n % 2 != 0 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    summary.minimum = sorted.front();
    summary.mean = std::accumulate(sorted.begin(), sorted.end(), 0.0) / static_cast<double>(n);
    // A single value would divide by n - 1 = 0; its deviation stays 0.
    if (n > 1) {
        double squares = 0.0;
        for (const double value : sorted)
            squares += (value - summary.mean) * (value - summary.mean);
        summary.deviation = std::sqrt(squares / static_cast<double>(n - 1));
    }
    return summary;
}

std::optional<double> MannWhitneyP(std::span<const double> a, std::span<const double> b) {
    if (a.size() < kMinimumRepetitionsToTell || b.size() < kMinimumRepetitionsToTell) {
        return std::nullopt;
    }
    // Every value with its side (true: a), ranked together; ties share their mean rank.
    std::vector<std::pair<double, bool>> all;
    all.reserve(a.size() + b.size());
    for (const double value : a) all.emplace_back(value, true);
    for (const double value : b) all.emplace_back(value, false);
    std::sort(all.begin(), all.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    double rankSumA = 0.0;
    double ties = 0.0;  // sum of t^3 - t over the groups of t equal values
    for (std::size_t first = 0; first < all.size();) {
        std::size_t last = first;
        while (last + 1 < all.size() && all[last + 1].first == all[first].first) ++last;
        // Equal values at indices 1 and 2 hold ranks 2 and 3, so each gets (1 + 2 + 2) / 2 = 2.5.
        const double rank = (static_cast<double>(first + last) + 2.0) / 2.0;  // ranks from 1
        const double t = static_cast<double>(last - first + 1);
        ties += t * t * t - t;
        for (std::size_t i = first; i <= last; ++i) {
            if (all[i].second) rankSumA += rank;
        }
        first = last + 1;
    }
    const double n1 = static_cast<double>(a.size());
    const double n2 = static_cast<double>(b.size());
    const double n = n1 + n2;
    // Taking off the smallest rank sum a can have leaves u between 0 and n1 * n2.
    const double u = rankSumA - n1 * (n1 + 1.0) / 2.0;
    const double mean = n1 * n2 / 2.0;
    const double variance = n1 * n2 / 12.0 * ((n + 1.0) - ties / (n * (n - 1.0)));
    // With all values equal, ties / (n * (n - 1)) is n + 1, so the variance is zero and z would
    // divide by it.
    if (variance <= 0.0) return 1.0;
    // The clamp holds z at 0 when u is within 0.5 of the mean, which gives p = 1.
    const double z = std::max(0.0, std::abs(u - mean) - 0.5) / std::sqrt(variance);
    return std::min(1.0, std::erfc(z / std::sqrt(2.0)));
}

}  // namespace orvane::console
