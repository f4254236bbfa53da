/*
 * Pins the built-in kernel tables to fixed expectations: a checksum for the 3x3 numbers, spot
 * checks for names, and sums and divisors for the 5x5 presets. An intended change to a table has
 * to be matched here.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "convolution/Kernels.h"

namespace orvane {
namespace {

template <class Kernel>
std::int32_t TapSum(const Kernel& kernel) {
    return std::accumulate(kernel.taps.begin(), kernel.taps.end(), 0);
}

// A weighted checksum over every tap and divisor: a typo anywhere, or two entries swapped,
// changes it.
TEST(Catalogue, Filters3x3ChecksumCatchesAnyTypo) {
    std::int64_t checksum = 0;
    // The weight runs on across kernels, ten steps for each: kernel 0 takes 1 to 10, its divisor
    // last, kernel 1 takes 11 to 20. Being 64-bit, it also widens the products.
    std::int64_t position = 1;
    for (const auto& kernel : Filters3x3) {
        for (std::int32_t tap : kernel.taps) checksum += tap * position++;
        checksum += kernel.divisor * position++;
    }
    EXPECT_EQ(checksum, 44568);
    EXPECT_EQ(TapSum(Filters3x3[5]), Filters3x3[5].divisor);
    EXPECT_EQ(Filters3x3[5].divisor, 16);
}

TEST(Catalogue, NamesAreSpelledAsShipped) {
    EXPECT_EQ(FilterNames3x3[0], "No filtering");
    EXPECT_EQ(FilterNames3x3[5], "Gaussian low pass");
    EXPECT_EQ(FilterNames3x3[6], "Mean removal high pass");
    EXPECT_EQ(FilterNames3x3[7], "HP1 high pass");
    EXPECT_EQ(FilterNames3x3[11], "Vert shif/difference edge enhance");
    EXPECT_EQ(FilterNames3x3[12], "Horiz/Vert shif/difference edge enhance");
    EXPECT_EQ(FilterNames3x3[42], "Color emboss");
}

TEST(Catalogue, NoDivisorIsZeroAndTheDivisorClassesAreAsShipped) {
    for (std::size_t i = 0; i < Filters3x3.size(); ++i) {
        const std::int32_t d = Filters3x3[i].divisor;
        SCOPED_TRACE(i);
        EXPECT_NE(d, 0);
        const bool divide = i >= 1 && (i <= 4 || i == 41);
        // d & (d - 1) clears the lowest set bit, leaving 0 for a power of two: 16 & 15 is 0, 12 &
        // 11 is 8.
        EXPECT_EQ((d & (d - 1)) != 0, divide);
    }
}

TEST(Catalogue, Presets5x5SumsAndDivisors) {
    // One sum for each preset, in table order; a longer table needs more entries here.
    const std::int32_t sums[] = {1, 256, 0, -30, 0, 0, 1};
    for (std::size_t i = 0; i < Filters5x5.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(TapSum(Filters5x5[i]), sums[i]);
        EXPECT_EQ(Filters5x5[i].divisor, i == 1 ? 256 : 1);
    }
    // Preset 1 is the outer product of 1 4 6 4 1 with itself.
    const int binomial[] = {1, 4, 6, 4, 1};
    // i / 5 is the row and i % 5 the column, so the centre tap, 12, is 6 * 6 = 36.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(Filters5x5[1].taps[i], binomial[i / 5] * binomial[i % 5]);
}

}  // namespace
}  // namespace orvane
