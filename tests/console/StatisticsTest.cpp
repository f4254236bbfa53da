#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "console/Statistics.h"

namespace orvane::console {
namespace {

// The expected values come from U counted pair by pair (1 for each pair the first side wins,
// 1/2 for a tie), not from ranks, then z = (|U - n1 n2 / 2| - 1/2) / sigma with the tie
// correction sigma^2 = n1 n2 / 12 ((n + 1) - sum(t^3 - t) / (n (n - 1))) and p = erfc(z / sqrt 2),
// worked in Python's math module.
TEST(MannWhitney, MatchesValuesWorkedByHand) {
    struct Case {
        std::string name;
        std::vector<double> a;
        std::vector<double> b;
        std::optional<double> p;
    };
    const Case cases[] = {
        {"apart (U 0)",
         {1, 2, 3, 4, 5, 6, 7, 8},
         {9, 10, 11, 12, 13, 14, 15, 16},
         0.0009391056991171905},
        {"ties across the sides (U 8)",
         {1, 1, 2, 2, 3, 3, 4, 4},
         {3, 3, 4, 4, 5, 5, 6, 6},
         0.011979951213734286},
        {"overlapping, not real (U 15)",
         {10, 11, 12, 13, 14, 15, 16, 17},
         {12.5, 13.5, 14.5, 15.5, 16.5, 17.5, 18.5, 19.5},
         0.08312293695990336},
        {"the same values", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 1.0},
        {"every value equal (no variance)", std::vector<double>(8, 5.0),
         std::vector<double>(9, 5.0), 1.0},
        {"seven on a side", {1, 2, 3, 4, 5, 6, 7}, {9, 10, 11, 12, 13, 14, 15, 16}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> p = MannWhitneyP(c.a, c.b);
        ASSERT_EQ(p.has_value(), c.p.has_value());
        if (c.p) {
            EXPECT_NEAR(*p, *c.p, 1e-12);
        }
        // Two-sided: the order of the sides does not matter.
        EXPECT_EQ(MannWhitneyP(c.b, c.a), p);
    }
}

TEST(Summarise, MedianMinimumMeanAndSampleDeviation) {
    const std::vector<double> even = {4, 1, 3, 2};
    const TSummary summary = Summarise(even);
    EXPECT_EQ(summary.median, 2.5);
    EXPECT_EQ(summary.minimum, 1.0);
    EXPECT_EQ(summary.mean, 2.5);
    EXPECT_NEAR(summary.deviation, std::sqrt(5.0 / 3.0), 1e-12);  // squares 5 over n - 1
    const std::vector<double> one = {7};
    EXPECT_EQ(Summarise(one).median, 7.0);
    EXPECT_EQ(Summarise(one).deviation, 0.0);
}

}  // namespace
}  // namespace orvane::console
