// The search for a kernel's base row, which the separable lane bodies rely on: the base is the
// first row other than 0 divided by the gcd of its taps, each row's factor is read in the
// base's first column other than 0, and only whole multiples count.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>

#include "convolution/plan/SeparableRows.h"

namespace orvane {
namespace {

struct TRowsCase {
    const char* name;
    std::array<std::int32_t, 9> taps;
    bool separable;
    std::array<std::int64_t, 3> base;
    std::array<std::int64_t, 3> factor;
};

const TRowsCase kCases[] = {
    {"binomial", {1, 2, 1, 2, 4, 2, 1, 2, 1}, true, {1, 2, 1}, {1, 2, 1}},
    {"zero first row, common factor, negative factor",
     {0, 0, 0, 2, 4, 2, -3, -6, -3},
     true,
     {1, 2, 1},
     {0, 2, -3}},
    {"negative lead keeps its sign", {-2, 0, 2, -4, 0, 4, 0, 0, 0}, true, {-1, 0, 1}, {2, 4, 0}},
    {"lead in the middle column", {0, 3, 6, 0, 1, 2, 0, 0, 0}, true, {0, 1, 2}, {3, 1, 0}},
    {"a row that is no whole multiple", {2, 3, 0, 3, 4, 0, 0, 0, 0}, false, {2, 3, 0}, {1, 1, 0}},
    {"one tap off", {1, 2, 1, 2, 4, 2, 1, 2, 2}, false, {1, 2, 1}, {1, 2, 1}},
    {"every tap 0", {}, false, {}, {}},
    {"32-bit ends: INT_MIN / -1 as a factor",
     {INT_MIN, 0, 0, INT_MAX, 0, 0, INT_MIN, 0, 0},
     true,
     {-1, 0, 0},
     {2147483648LL, -2147483647LL, 2147483648LL}},
};

TEST(SeparableRows, BaseAndFactorsOfEachCase) {
    for (const TRowsCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto rows =
            SeparableRowsOf<3, 3>([&](int r, int col) { return c.taps[3 * r + col]; });
        EXPECT_EQ(rows.separable, c.separable);
        EXPECT_EQ(rows.base, c.base);
        EXPECT_EQ(rows.factor, c.factor);
    }
}

// Usable where the kernel is known when compiling.
static_assert(SeparableRowsOf<2, 2>([](int r, int c) { return (r + 1) * (c + 1); }).separable);

}  // namespace
}  // namespace orvane
