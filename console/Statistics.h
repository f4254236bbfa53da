// What a run's repetitions say: their summary, and whether two runs' repetitions differ by more
// than chance.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace orvane::console {

struct TSummary {
    double median = 0.0;
    double minimum = 0.0;
    double mean = 0.0;
    double deviation = 0.0;  // sample standard deviation (n - 1), as Google Benchmark's stddev
};
TSummary Summarise(std::span<const double> values);

// Below this many values on either side the normal approximation below is too rough to call
// anything real; compare.py asks for 9 repetitions and scipy switches to it above 8.
inline constexpr std::size_t kMinimumRepetitionsToTell = 8;
// Two-sided, as compare.py's.
inline constexpr double kSignificance = 0.05;

// Two-sided p-value of the Mann-Whitney U test (a and b drawn from one distribution), by the
// normal approximation with the tie correction of the variance and a continuity correction of
// 0.5, as scipy's mannwhitneyu(method="asymptotic") that compare.py calls. nullopt when either
// side has fewer than kMinimumRepetitionsToTell values. 1 when every value is the same.
std::optional<double> MannWhitneyP(std::span<const double> a, std::span<const double> b);

}  // namespace orvane::console
