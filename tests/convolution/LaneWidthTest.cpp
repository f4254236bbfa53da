// Every packed target against the one-pixel-at-a-time lane emulation, and every plain target
// against the scalar plain code, on seeded random images
// (widths that leave tails, degenerate sizes) and random kernels, shifts and biases far
// outside 16 bits, where wrapping and saturation decide the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <random>

#include "TestImages.h"
#include "convolution/Kernels.h"
#include "convolution/dispatch/Variants.h"

namespace orvane {
namespace {

using testing::MakeRandom;
using testing::RandomKernel;
using testing::SameBitmap;

const std::pair<std::int32_t, std::int32_t> kSizes[] = {
    {0, 0},  {1, 7},  {2, 5},  {3, 3},  {4, 9},  {5, 5},  {6, 100}, {7, 7},  {9, 4},
    {17, 6}, {18, 5}, {19, 8}, {20, 3}, {33, 9}, {64, 6}, {67, 11}, {131, 7}};

std::int32_t RandomShift(std::mt19937& random) {
    switch (random() % 4) {
        case 0:
            return static_cast<std::int32_t>(random() % 40) - 4;  // includes 16+ and < 0
        case 1:
            return static_cast<std::int32_t>(random());
        default:
            return static_cast<std::int32_t>(random() % 9);
    }
}

class LaneWidth : public ::testing::TestWithParam<TTarget> {
  protected:
    TVariantTable routines_ = VariantTableFor(GetParam());
    TBitmap32 source_, expected_, actual_;
};

TEST_P(LaneWidth, Convolve3x3MatchesEmulation) {
    std::mt19937 random(3);
    for (const auto& [w, h] : kSizes) {
        for (int round = 0; round < 6; ++round) {
            MakeRandom(source_, w, h, random());
            const auto kernel = RandomKernel<TConvolutionKernel3x3>(random);
            const std::int32_t shift = RandomShift(random);
            const auto bias = testing::RandomTap(random);
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " round " << round);
            Convolve3x3UnitLaneEmulation(expected_, source_, kernel, 9);
            routines_.Convolve3x3UnitProc(actual_, source_, kernel, 9);
            ASSERT_TRUE(SameBitmap(expected_, actual_));
            Convolve3x3ShiftLaneEmulation(expected_, source_, kernel, 9, shift, bias);
            routines_.Convolve3x3ShiftProc(actual_, source_, kernel, 9, shift, bias);
            ASSERT_TRUE(SameBitmap(expected_, actual_)) << "shift " << shift << " bias " << bias;
        }
    }
}

// The wide forms compile a body per arrangement of zero, 1, -1 and other taps the catalogue
// has. Each catalogue kernel, and the same arrangement with its other taps made large enough
// that the sums saturate part-way (where the order of the adds decides the result) and the
// arrangement's body must not serve.
TEST_P(LaneWidth, Convolve3x3CatalogueArrangementsMatchEmulation) {
    for (std::size_t i = 0; i < Filters3x3.size(); ++i) {
        TConvolutionKernel3x3 saturating = Filters3x3[i];
        for (auto& tap : saturating.taps) {
            if (tap < -1 || tap > 1) tap += tap > 0 ? 30000 : -30000;
        }
        for (const TConvolutionKernel3x3& kernel : {Filters3x3[i], saturating}) {
            for (const auto& [w, h] : {std::pair{67, 8}, std::pair{20, 5}}) {
                MakeRandom(source_, w, h, static_cast<std::uint32_t>(i));
                SCOPED_TRACE(::testing::Message() << "kernel " << i << " " << w << "x" << h);
                Convolve3x3UnitLaneEmulation(expected_, source_, kernel, 9);
                routines_.Convolve3x3UnitProc(actual_, source_, kernel, 9);
                ASSERT_TRUE(SameBitmap(expected_, actual_));
                Convolve3x3ShiftLaneEmulation(expected_, source_, kernel, 9, 4, -3);
                routines_.Convolve3x3ShiftProc(actual_, source_, kernel, 9, 4, -3);
                ASSERT_TRUE(SameBitmap(expected_, actual_));
            }
        }
    }
}

// Where no product can wrap and no partial sum can saturate for byte inputs, the wide forms
// sum in any order, modulo 2^16 (separable kernels as a sum of row sums, equal taps' pixels
// added before one multiply); elsewhere in tap
// order with saturation. Kernels on each side of that line, on white (every sum at its bound)
// and on random pixels.
TEST_P(LaneWidth, Convolve3x3ExactSumBoundary) {
    const struct {
        const char* name;
        TConvolutionKernel3x3 kernel;
    } kCases[] = {
        {"sum 255 x 128, inside", {{1, 1, 1, 1, 120, 1, 1, 1, 1}, 1}},
        {"sum 255 x 129, outside", {{1, 1, 1, 1, 121, 1, 1, 1, 1}, 1}},
        {"sum -255 x 128, inside", {{-1, -1, -1, -1, -120, -1, -1, -1, -1}, 1}},
        {"sum -255 x 129, outside", {{-1, -1, -1, -1, -121, -1, -1, -1, -1}, 1}},
        {"product 255 x 128, inside", {{0, -1, 0, 0, 128, 0, 0, -1, 0}, 1}},
        {"product 255 x 129, outside", {{0, -1, 0, 0, 129, 0, 0, -1, 0}, 1}},
        {"product -255 x 128, inside", {{1, 0, 1, 0, 0, 0, 1, 0, -128}, 1}},
        {"product -255 x 129, outside", {{1, 0, 1, 0, 0, 0, 1, 0, -129}, 1}},
        {"low 16 bits decide", {{0, -1, 0, 0, 65536 + 128, 0, 0, -1, 0}, 1}},
        // Separable, rows 1 -1 2 times 2 28 2 and 1 1 1 times 2 39 2; outer taps 1, rows 1 2 1
        // times 1 30 1 and 1 3 1 times 1 24 1.
        {"separable, 255 x 128, inside", {{2, 28, 2, -2, -28, -2, 4, 56, 4}, 1}},
        {"separable, 255 x 129, outside", {{2, 39, 2, 2, 39, 2, 2, 39, 2}, 1}},
        {"separable 1 x 1, 255 x 128, inside", {{1, 30, 1, 2, 60, 2, 1, 30, 1}, 1}},
        {"separable 1 x 1, 255 x 130, outside", {{1, 24, 1, 3, 72, 3, 1, 24, 1}, 1}},
        // Taps of one value other than 1 and -1, added first and multiplied once.
        {"shared 8 x 16, 255 x 128, inside", {{16, 16, 16, 16, 0, 16, 16, 16, 16}, 1}},
        {"shared 8 x 17, 255 x 136, outside", {{17, 17, 17, 17, 0, 17, 17, 17, 17}, 1}},
        {"shared 4 x -32 beside others, inside", {{1, -32, 1, -32, 5, -32, 1, -32, 1}, 1}},
        {"shared 4 x -33 beside others, outside", {{1, -33, 1, -33, 5, -33, 1, -33, 1}, 1}},
    };
    for (const auto& c : kCases) {
        for (const bool white : {true, false}) {
            MakeRandom(source_, 37, 7, 5);
            if (white) std::fill(source_.Pixels().begin(), source_.Pixels().end(), 0xFFFFFFFFu);
            SCOPED_TRACE(::testing::Message() << c.name << (white ? ", white" : ", random"));
            Convolve3x3UnitLaneEmulation(expected_, source_, c.kernel, 9);
            routines_.Convolve3x3UnitProc(actual_, source_, c.kernel, 9);
            ASSERT_TRUE(SameBitmap(expected_, actual_));
            Convolve3x3ShiftLaneEmulation(expected_, source_, c.kernel, 9, 7, 1);
            routines_.Convolve3x3ShiftProc(actual_, source_, c.kernel, 9, 7, 1);
            ASSERT_TRUE(SameBitmap(expected_, actual_));
        }
    }
}

TEST_P(LaneWidth, Convolve5x5MatchesEmulation) {
    std::mt19937 random(5);
    for (const auto& [w, h] : kSizes) {
        for (int round = 0; round < 6; ++round) {
            MakeRandom(source_, w, h, random());
            const auto kernel = RandomKernel<TConvolutionKernel5x5>(random);
            const std::int32_t shift = RandomShift(random);
            const auto bias = testing::RandomTap(random);
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " round " << round);
            Convolve5x5UnitLaneEmulation(expected_, source_, kernel, 25);
            routines_.Convolve5x5UnitProc(actual_, source_, kernel, 25);
            ASSERT_TRUE(SameBitmap(expected_, actual_));
            Convolve5x5ShiftLaneEmulation(expected_, source_, kernel, 25, shift, bias);
            routines_.Convolve5x5ShiftProc(actual_, source_, kernel, 25, shift, bias);
            ASSERT_TRUE(SameBitmap(expected_, actual_)) << "shift " << shift << " bias " << bias;
        }
    }
}

// Mirror-symmetric kernels with small taps, where the wide forms may take exact shortcuts;
// the biggest ones just fit in 16 bits, some shifts let negative rows reach the limit.
TEST_P(LaneWidth, Convolve5x5SymmetricSmallKernelsMatchEmulation) {
    std::mt19937 random(9);
    for (int round = 0; round < 60; ++round) {
        TConvolutionKernel5x5 kernel{};
        const int range = 1 + round % 13;
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 3; ++c) {
                const std::int32_t tap =
                    static_cast<std::int32_t>(random() % (2 * range + 1)) - range;
                kernel.taps[5 * r + c] = tap;
                kernel.taps[5 * r + 4 - c] = tap;
            }
        }
        if (round % 3 == 0) {  // non-negative taps, as in blurs
            for (auto& tap : kernel.taps) tap = std::abs(tap);
        }
        const std::int32_t shift = static_cast<std::int32_t>(round % 18);
        const auto [w, h] = kSizes[4 + round % (std::size(kSizes) - 4)];
        MakeRandom(source_, w, h, random());
        SCOPED_TRACE(::testing::Message() << "round " << round << " " << w << "x" << h);
        Convolve5x5UnitLaneEmulation(expected_, source_, kernel, 25);
        routines_.Convolve5x5UnitProc(actual_, source_, kernel, 25);
        ASSERT_TRUE(SameBitmap(expected_, actual_));
        Convolve5x5ShiftLaneEmulation(expected_, source_, kernel, 25, shift, round - 30);
        routines_.Convolve5x5ShiftProc(actual_, source_, kernel, 25, shift, round - 30);
        ASSERT_TRUE(SameBitmap(expected_, actual_));
    }
    // The presets themselves on a large image, row chunks and their remainders included.
    for (std::int32_t width : {613, 265}) {  // 265: a remainder shorter than a vector
        MakeRandom(source_, width, 9, 10);
        for (std::uint8_t preset = 0; preset < 7; ++preset) {
            Convolve5x5ShiftLaneEmulation(expected_, source_, Filters5x5[preset], 25, 8, 0);
            routines_.Convolve5x5ShiftProc(actual_, source_, Filters5x5[preset], 25, 8, 0);
            ASSERT_TRUE(SameBitmap(expected_, actual_)) << int(preset);
            Convolve5x5UnitLaneEmulation(expected_, source_, Filters5x5[preset], 25);
            routines_.Convolve5x5UnitProc(actual_, source_, Filters5x5[preset], 25);
            ASSERT_TRUE(SameBitmap(expected_, actual_)) << int(preset);
        }
    }
}

// Where no sum can saturate, the wide forms sum a 5x5 kernel in any order, modulo 2^16: straight
// from the source for few taps, else over shared row sums, mirrored or not, through one base row
// where the rows are multiples of it. Kernels on each side of that line (taps' magnitudes adding
// up to 128 and 129) for every road, on white (every sum at its bound) and on random pixels; the
// shift form bounds each row and the shifted rows instead, and shift 1 puts some of these on
// the far side.
TEST_P(LaneWidth, Convolve5x5ExactSumBoundary) {
    const struct {
        const char* name;
        std::array<std::int32_t, 25> taps;
    } kCases[] = {
        // clang-format off
        {"few taps, inside", {0, 0, 0, 0, 0,   0, 0, 0, 0, 0,   0, 0, 120, 4, 4,
                              0, 0, 0, 0, 0,   0, 0, 0, 0, 0}},
        {"few taps, outside", {0, 0, 0, 0, 0,   0, 0, 0, 0, 0,   0, 0, 121, 4, 4,
                               0, 0, 0, 0, 0,   0, 0, 0, 0, 0}},
        {"few negative taps, inside", {-1, 0, 0, 0, 0,   0, -2, 0, 0, 0,   0, 0, -125, 0, 0,
                                       0, 0, 0, 0, 0,    0, 0, 0, 0, 0}},
        {"few negative taps, outside", {-1, 0, 0, 0, 0,   0, -2, 0, 0, 0,   0, 0, -126, 0, 0,
                                        0, 0, 0, 0, 0,    0, 0, 0, 0, 0}},
        {"mirrored rows, inside", {1, 2, 3, 2, 1,   2, 0, -4, 0, 2,   3, -4, 40, -4, 3,
                                   2, 0, -4, 0, 2,  5, 10, 19, 10, 5}},
        {"mirrored rows, outside", {1, 2, 3, 2, 1,   2, 0, -4, 0, 2,   3, -4, 40, -4, 3,
                                    2, 0, -4, 0, 2,  5, 10, 20, 10, 5}},
        {"rows apart, inside", {1, 2, 3, 4, 5,   -1, 0, 0, 0, 6,   0, -3, 50, -3, 0,
                                1, 1, 1, 1, 1,   9, 9, 9, 9, 9}},
        {"rows apart, outside", {1, 2, 3, 4, 5,   -1, 0, 0, 0, 6,   0, -3, 51, -3, 0,
                                 1, 1, 1, 1, 1,   9, 9, 9, 9, 9}},
        {"multiples of 1 2 26 2 1, inside", {2, 4, 52, 4, 2,   0, 0, 0, 0, 0,
                                             -2, -4, -52, -4, -2,   0, 0, 0, 0, 0,
                                             0, 0, 0, 0, 0}},
        {"multiples of 2 4 31 4 2, outside", {2, 4, 31, 4, 2,   0, 0, 0, 0, 0,
                                              -4, -8, -62, -8, -4,   0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0}},
        {"multiples of 1 -2 0 5 8, inside", {1, -2, 0, 5, 8,   2, -4, 0, 10, 16,
                                             -3, 6, 0, -15, -24,   1, -2, 0, 5, 8,
                                             1, -2, 0, 5, 8}},
        {"multiples of 1 -2 0 20 20, outside", {1, -2, 0, 20, 20,   1, -2, 0, 20, 20,
                                                1, -2, 0, 20, 20,   0, 0, 0, 0, 0,
                                                0, 0, 0, 0, 0}},
        // The Laplacian preset's row classes are built into a body of their own: the same class
        // taps, its rows in another order, must not take it.
        {"Laplacian rows 0 1 2 0 1", {-1, -3, -4, -3, -1,   -3, 0, 6, 0, -3,   -4, 6, 20, 6, -4,
                                      -1, -3, -4, -3, -1,   -3, 0, 6, 0, -3}},
        {"low 16 bits decide", {0, 0, 0, 0, 0,   0, 0, 0, 0, 0,   0, 0, 65536 + 128, 0, 0,
                                0, 0, 0, 0, 0,   0, 0, 0, 0, 0}},
        // The few-taps bodies are compiled per count of taps: none in 16 bits, and the most,
        // eight over five rows, each row shifted on its own in the shift form.
        {"no tap in 16 bits", {0, 0, 0, 0, 0,   0, 0, 0, 0, 0,   0, 0, 65536, 0, 0,
                               0, 0, 0, 0, 0,   0, 0, 0, 0, 0}},
        {"eight taps over five rows", {1, 0, -1, 0, 0,   0, 2, 0, 0, 3,   0, 0, 4, 0, 0,
                                       0, 0, 0, 0, 5,   -1, 0, 0, 1, 0}},
        // Shift 5 takes the separable rows' high products for factors 0..31 over a base >= 0.
        {"factors below 2^shift, inside", {1, 0, 1, 0, 1,   31, 0, 31, 0, 31,   2, 0, 2, 0, 2,
                                           0, 0, 0, 0, 0,   3, 0, 3, 0, 3}},
        {"factor 2^shift, outside", {1, 0, 1, 0, 1,   32, 0, 32, 0, 32,   2, 0, 2, 0, 2,
                                     0, 0, 0, 0, 0,   3, 0, 3, 0, 3}},
        {"base below 0, outside", {1, -1, 1, -1, 1,   20, -20, 20, -20, 20,   2, -2, 2, -2, 2,
                                   0, 0, 0, 0, 0,   3, -3, 3, -3, 3}},
        // clang-format on
    };
    for (const auto& c : kCases) {
        const TConvolutionKernel5x5 kernel{c.taps, 1};
        for (const bool white : {true, false}) {
            MakeRandom(source_, 83, 9, 5);  // wide enough for a stretch of joined sides
            if (white) std::fill(source_.Pixels().begin(), source_.Pixels().end(), 0xFFFFFFFFu);
            SCOPED_TRACE(::testing::Message() << c.name << (white ? ", white" : ", random"));
            Convolve5x5UnitLaneEmulation(expected_, source_, kernel, 25);
            routines_.Convolve5x5UnitProc(actual_, source_, kernel, 25);
            ASSERT_TRUE(SameBitmap(expected_, actual_));
            for (const std::int32_t shift : {0, 1, 5}) {
                Convolve5x5ShiftLaneEmulation(expected_, source_, kernel, 25, shift, -7);
                routines_.Convolve5x5ShiftProc(actual_, source_, kernel, 25, shift, -7);
                ASSERT_TRUE(SameBitmap(expected_, actual_)) << "shift " << shift;
            }
        }
    }
}

TEST_P(LaneWidth, FixedFiltersMatchEmulation) {
    std::mt19937 random(7);
    for (const auto& [w, h] : kSizes) {
        MakeRandom(source_, w, h, random());
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        GaussianBlurLaneEmulation(expected_, source_);
        routines_.GaussianBlurProc(actual_, source_);
        ASSERT_TRUE(SameBitmap(expected_, actual_));
        SharpenLaneEmulation(expected_, source_);
        routines_.SharpenProc(actual_, source_);
        ASSERT_TRUE(SameBitmap(expected_, actual_));
    }
}

TEST_P(LaneWidth, NotifiesOnlyWhenItFiltered) {
    for (const auto& [w, h, expected] : {std::tuple{2, 5, 1}, {5, 2, 1}, {40, 6, 2}}) {
        MakeRandom(source_, w, h, 1);
        testing::NotificationCounter notifications(actual_);
        routines_.Convolve3x3UnitProc(actual_, source_, Filters3x3[6], 9);
        EXPECT_EQ(notifications.count(), expected) << w << "x" << h;
    }
}

INSTANTIATE_TEST_SUITE_P(SupportedWidths, LaneWidth,
                         ::testing::ValuesIn(SupportedTargets(TFormKind::kPacked)),
                         testing::TargetTestName);

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// The plain forms' vectorised 32-bit arithmetic against the scalar plain code, with taps
// anywhere in 32 bits so products and sums wrap. The guard hands images narrower than a vector
// to the scalar code; the wider sizes below reach the vectors on every width.
class PlainWidth : public ::testing::TestWithParam<TTarget> {
  protected:
    TVariantTable table_ = VariantTableFor(GetParam());
    TBitmap32 source_, expected_, actual_;
};

TEST_P(PlainWidth, MatchesScalarPlainCode) {
    std::mt19937 random(23);
    for (const auto& [w, h] : kSizes) {
        for (int round = 0; round < 4; ++round) {
            MakeRandom(source_, w, h, random());
            const auto k3 = RandomKernel<TConvolutionKernel3x3>(random);
            const auto k5 = RandomKernel<TConvolutionKernel5x5>(random);
            const std::int32_t shift = RandomShift(random);
            const auto bias = testing::RandomTap(random);
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " round " << round << " shift "
                                              << shift << " bias " << bias);
            Convolve3x3UnitPlain(expected_, source_, k3, 9);
            table_.Convolve3x3UnitProc(actual_, source_, k3, 9);
            ASSERT_TRUE(SameBitmap(expected_, actual_));
            Convolve3x3ShiftPlain(expected_, source_, k3, 9, shift, bias);
            table_.Convolve3x3ShiftProc(actual_, source_, k3, 9, shift, bias);
            ASSERT_TRUE(SameBitmap(expected_, actual_));
            Convolve5x5UnitPlain(expected_, source_, k5, 25);
            table_.Convolve5x5UnitProc(actual_, source_, k5, 25);
            ASSERT_TRUE(SameBitmap(expected_, actual_));
            Convolve5x5ShiftPlain(expected_, source_, k5, 25, shift, bias);
            table_.Convolve5x5ShiftProc(actual_, source_, k5, 25, shift, bias);
            ASSERT_TRUE(SameBitmap(expected_, actual_));
            Convolve3x3Divide(expected_, source_, k3, 9, bias);
            table_.Convolve3x3DivideProc(actual_, source_, k3, 9, bias);
            ASSERT_TRUE(SameBitmap(expected_, actual_)) << "divisor " << k3.divisor;
            Convolve5x5Divide(expected_, source_, k5, 25, bias);
            table_.Convolve5x5DivideProc(actual_, source_, k5, 25, bias);
            ASSERT_TRUE(SameBitmap(expected_, actual_)) << "divisor " << k5.divisor;
        }
    }
}

// Division through single precision must give the exact truncated quotient for every sum it
// takes: sums next to multiples of the divisor, the largest magnitudes it takes (just under
// 2^24), divisors 0, -1, 1 and beyond 2^24, and a bound past 2^24 that goes to the scalar code.
TEST_P(PlainWidth, DivisionIsExact) {
    std::mt19937 random(29);
    const std::int32_t divisors[] = {
        0,       -1,     1, 2, 3, -3, 7, 9, 10, 12, 20, 255, -65535, 65537, 1 << 24, (1 << 24) + 1,
        INT_MAX, INT_MIN};
    TConvolutionKernel7x7 k7{};
    for (std::int32_t divisor : divisors) {
        for (int round = 0; round < 4; ++round) {
            MakeRandom(source_, 41, 9, random());
            // Taps whose magnitudes add up to just under 2^24 / 255.
            for (auto& tap : k7.taps) {
                tap = static_cast<std::int32_t>(random() % 2001) - 1000;
            }
            k7.taps[24] = round == 0 ? 16000 : -15000;
            if (round == 3) k7.taps[24] = 65794;  // 65794 * 255 >= 2^24
            k7.divisor = divisor;
            Convolve7x7Divide(expected_, source_, k7, 49, 5);
            table_.Convolve7x7DivideProc(actual_, source_, k7, 49, 5);
            ASSERT_TRUE(SameBitmap(expected_, actual_)) << "divisor " << divisor;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SupportedWidths, PlainWidth,
                         ::testing::ValuesIn(SupportedTargets(TFormKind::kPlain)),
                         testing::TargetTestName);

}  // namespace
}  // namespace orvane
