// The multiply-high reciprocal that stands for a division of non-negative 16-bit sums: wherever
// it is offered it must give floor(n / d) for every n up to the bound, and it must be offered for
// the divisors the 3x3 catalogue uses at their kernels' bounds (else they stay on the slower
// division through single precision).
#include <gtest/gtest.h>

#include <cstdint>

#include "convolution/Arithmetic.h"
#include "convolution/Kernels.h"

namespace orvane {
namespace {

bool DividesExactly(std::int32_t divisor, std::int32_t bound, plain::TReciprocal16 r) {
    for (std::uint32_t n = 0; n <= static_cast<std::uint32_t>(bound); ++n) {
        const std::uint32_t quotient = ((n * r.multiplier) >> 16) >> r.shift;
        if (quotient != n / static_cast<std::uint32_t>(divisor)) return false;
    }
    return true;
}

TEST(Reciprocal16, ExactWhereverOffered) {
    int offered = 0;
    for (std::int32_t divisor = 2; divisor <= 300; ++divisor) {
        for (const std::int32_t bound : {255, 2295, 32767, 65535}) {
            const plain::TReciprocal16 r = plain::Reciprocal16(divisor, bound);
            if (r.multiplier == 0) continue;
            ++offered;
            ASSERT_TRUE(DividesExactly(divisor, bound, r))
                << "divisor " << divisor << " bound " << bound;
        }
    }
    EXPECT_GT(offered, 800);  // most pairs have one: the search is not just refusing
    // Nothing for what the lanes cannot hold.
    EXPECT_EQ(plain::Reciprocal16(1, 100).multiplier, 0);
    EXPECT_EQ(plain::Reciprocal16(0, 100).multiplier, 0);
    EXPECT_EQ(plain::Reciprocal16(-3, 100).multiplier, 0);
    EXPECT_EQ(plain::Reciprocal16(3, 65536).multiplier, 0);
}

TEST(Reciprocal16, OfferedForTheCatalogueDivisors) {
    for (const TConvolutionKernel3x3& kernel : Filters3x3) {
        const auto d = static_cast<std::uint32_t>(kernel.divisor);
        if (kernel.divisor < 2 || (d & (d - 1)) == 0) continue;  // unit and shift kernels
        std::int32_t bound = 0;
        for (const std::int32_t tap : kernel.taps) bound += 255 * (tap > 0 ? tap : 0);
        EXPECT_NE(plain::Reciprocal16(kernel.divisor, bound).multiplier, 0)
            << "divisor " << kernel.divisor;
    }
}

}  // namespace
}  // namespace orvane
