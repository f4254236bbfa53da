// The plain forms' 16-bit sums against the scalar plain code on every plain target, at the edges
// of what the 16-bit roads cover: the span of the sum's range (255 times the taps' magnitudes)
// at 65535 and one tap step past it, the signed 16-bit range, shifts and biases around 16 bits,
// divisors of every class, and separable 7x7 kernels around the limits of their road.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <random>
#include <span>
#include <vector>

#include "TestImages.h"
#include "convolution/Convolve3x3.h"
#include "convolution/Convolve5x5.h"
#include "convolution/Convolve7x7.h"
#include "convolution/dispatch/Variants.h"

namespace orvane {
namespace {

using testing::SameBitmap;

// Two images 45 pixels wide (a tail on every width). The first, 11 rows (an odd interior, so
// a lone last row), has bytes 0 or 255 half the time and anything otherwise: sums at the ends of
// their range. The second, 40 rows of random bytes, brings enough combinations of neighbours
// that the rarer worst cases (a row sum's remainder at its largest) occur.
void MakeImage(TBitmap32& bitmap, int which, std::uint32_t seed) {
    std::mt19937 random(seed);
    if (which == 1) return testing::MakeRandom(bitmap, 45, 40, seed);
    bitmap.Resize(45, 11);
    for (TColor32& pixel : bitmap.Pixels()) {
        pixel = 0;
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t pick = random() % 4;
            const std::uint32_t byte = pick == 0 ? 0u : pick == 1 ? 255u : random() & 0xFFu;
            pixel |= byte << (8 * c);
        }
    }
}

// Non-zero taps as (index, value); the rest 0.
struct TTapCase {
    const char* name;
    std::vector<std::pair<int, std::int32_t>> taps;
};

template <class Kernel>
Kernel KernelOf(const TTapCase& c, std::int32_t divisor = 1) {
    Kernel kernel{};
    for (const auto& [index, value] : c.taps) kernel.taps[static_cast<std::size_t>(index)] = value;
    kernel.divisor = divisor;
    return kernel;
}

// Twenty-four taps of t, and `other` at `at` (the centre: rows mirror-symmetric; a corner:
// not).
TTapCase Ring5x5(const char* name, std::int32_t t, std::int32_t other, int at = 12) {
    TTapCase c{name, {}};
    for (int i = 0; i < 25; ++i) c.taps.emplace_back(i, i == at ? other : t);
    return c;
}

// Taps row[r] x column[c]: separable.
TTapCase Outer5x5(const char* name, std::array<std::int32_t, 5> row,
                  std::array<std::int32_t, 5> column) {
    TTapCase c{name, {}};
    for (int i = 0; i < 25; ++i) c.taps.emplace_back(i, row[i / 5] * column[i % 5]);
    return c;
}

const TTapCase kCases3x3[] = {
    {"span 65535, one positive tap", {{4, 257}}},
    {"span 65790, one positive tap", {{4, 258}}},
    {"span 65535, one negative tap", {{4, -257}}},
    {"span 65790, one negative tap", {{4, -258}}},
    {"span 65535, spread", {{0, 100}, {4, 100}, {8, 57}}},
    {"span 65790, spread", {{0, 100}, {4, 100}, {8, 58}}},
    {"span 65535, mixed signs", {{1, 128}, {4, -129}}},
    {"span 65790, mixed signs", {{1, 129}, {4, -129}}},
    {"signed 16 bits, both ends", {{3, 128}, {5, -128}}},
    {"one step above signed 16 bits", {{3, 129}, {5, -128}}},
    {"one step below signed 16 bits", {{3, 128}, {5, -129}}},
    {"taps of 1 and -1 only", {{0, 1}, {2, -1}, {4, 1}, {6, -1}, {8, 1}}},
};

const TTapCase kCases5x5[] = {
    Ring5x5("span 65535 over 25 taps", 10, 17),
    Ring5x5("span 65790 over 25 taps", 10, 18),
    Ring5x5("mean removal, signed", -1, 24),
    Ring5x5("span 65535, mixed signs", -5, 137),
    Ring5x5("span 65790, mixed signs", -5, 138),
    Ring5x5("span 65535, not mirrored", 10, 17, 0),
    Ring5x5("span 65790, not mirrored", 10, 18, 0),
    Ring5x5("span 65535, mixed signs, not mirrored", -5, 137, 4),
    Outer5x5("separable, span 65280, mixed signs", {1, 4, 6, 4, 1}, {1, -4, 6, -4, 1}),
    Outer5x5("separable, span 65280, not mirrored", {1, 4, 6, 4, 1}, {6, 4, 3, 2, 1}),
    Outer5x5("separable, span 69360", {1, 4, 7, 4, 1}, {1, 4, 6, 4, 1}),
};

const std::int32_t kShifts[] = {0, 1, 4, 8, 15, 16, 31, 32, -1};
const std::int32_t kBiases[] = {0, 5, -300, 32767, -32768, 32768, -32769, INT_MAX, INT_MIN};
// 6, 9, 10, 12, 20 as in the catalogue; 3 and 255 have a reciprocal (plain::Reciprocal16) at
// a bound of 65535, 7 none.
const std::int32_t kDivisors[] = {0,     -1,      1,   2,    3,       6,      7,    9,
                                  10,    12,      16,  20,   255,     256,    4096, 65535,
                                  65536, 1 << 20, -16, -255, INT_MIN, INT_MAX};

// One kernel size's scalar plain routines and the table's slots that must match them.
template <class Unit, class Shift, class Divide>
struct TSizeRoutines {
    std::int32_t tapCount;
    Unit plainUnit, unit;
    Shift plainShift, shift;
    Divide plainDivide, divide;
};
// Spelled out for compilers without deduction for aggregates (clang 14).
template <class Unit, class Shift, class Divide>
TSizeRoutines(std::int32_t, Unit, Unit, Shift, Shift, Divide, Divide)
    -> TSizeRoutines<Unit, Shift, Divide>;

class PlainWordSums : public ::testing::TestWithParam<TTarget> {
  protected:
    // Each case on a fresh image of the kind `image`: the unit form, the shift form over every
    // shift and bias, the divide form over every divisor.
    template <class Kernel, class Unit, class Shift, class Divide>
    void CheckEdges(std::span<const TTapCase> cases, const TSizeRoutines<Unit, Shift, Divide>& r,
                    int image, std::uint32_t& seed) {
        for (const TTapCase& c : cases) {
            MakeImage(source_, image, seed++);
            SCOPED_TRACE(c.name);
            const auto kernel = KernelOf<Kernel>(c);
            r.plainUnit(expected_, source_, kernel, r.tapCount);
            r.unit(actual_, source_, kernel, r.tapCount);
            ASSERT_TRUE(SameBitmap(expected_, actual_));
            for (const std::int32_t shift : kShifts) {
                for (const std::int32_t bias : kBiases) {
                    r.plainShift(expected_, source_, kernel, r.tapCount, shift, bias);
                    r.shift(actual_, source_, kernel, r.tapCount, shift, bias);
                    ASSERT_TRUE(SameBitmap(expected_, actual_))
                        << "shift " << shift << " bias " << bias;
                }
            }
            for (const std::int32_t divisor : kDivisors) {
                const auto divided = KernelOf<Kernel>(c, divisor);
                for (const std::int32_t bias : {0, 32767, -32769, INT_MIN}) {
                    r.plainDivide(expected_, source_, divided, r.tapCount, bias);
                    r.divide(actual_, source_, divided, r.tapCount, bias);
                    ASSERT_TRUE(SameBitmap(expected_, actual_))
                        << "divisor " << divisor << " bias " << bias;
                }
            }
        }
    }

    const TVariantTable table_ = VariantTableFor(GetParam());
    TBitmap32 source_, expected_, actual_;
};

TEST_P(PlainWordSums, SumRangeEdges3x3And5x5) {
    const TSizeRoutines routines3x3{9,
                                    &Convolve3x3UnitPlain,
                                    table_.Convolve3x3UnitProc,
                                    &Convolve3x3ShiftPlain,
                                    table_.Convolve3x3ShiftProc,
                                    &Convolve3x3Divide,
                                    table_.Convolve3x3DivideProc};
    const TSizeRoutines routines5x5{25,
                                    &Convolve5x5UnitPlain,
                                    table_.Convolve5x5UnitProc,
                                    &Convolve5x5ShiftPlain,
                                    table_.Convolve5x5ShiftProc,
                                    &Convolve5x5Divide,
                                    table_.Convolve5x5DivideProc};
    std::uint32_t seed = 1;
    for (const int image : {0, 1}) {
        CheckEdges<TConvolutionKernel3x3>(kCases3x3, routines3x3, image, seed);
        if (HasFatalFailure()) return;
        CheckEdges<TConvolutionKernel5x5>(kCases5x5, routines5x5, image, seed);
        if (HasFatalFailure()) return;
    }
}

// Taps row[r] x column[c].
struct TSeparableCase {
    const char* name;
    std::array<std::int32_t, 7> row;
    std::array<std::int32_t, 7> column;
    std::int32_t extra = 0;  // added to the centre tap: no longer separable
};

const TSeparableCase kSeparable[] = {
    {"binomial 7", {1, 6, 15, 20, 15, 6, 1}, {1, 6, 15, 20, 15, 6, 1}},
    {"binomial 7, centre off by one", {1, 6, 15, 20, 15, 6, 1}, {1, 6, 15, 20, 15, 6, 1}, 1},
    {"row sums at 65535", {1, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 256, 0, 0}},
    {"row sums one step past 65535", {1, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 257, 0, 0}},
    {"first row and column zero, common factor", {0, 2, 4, 2, 0, 0, 0}, {0, 3, 3, 0, 9, 3, 3}},
    {"remainder at 65535", {0, 0, 0, 257, 0, 0, 0}, {0, 0, 0, 1, 254, 0, 0}},
    {"remainder past 65535", {0, 0, 0, 258, 0, 0, 0}, {0, 0, 0, 1, 253, 0, 0}},
    {"negative factors", {-1, -6, -15, -20, -15, -6, -1}, {1, 6, 15, 20, 15, 6, 1}},
};

TEST_P(PlainWordSums, SeparableSevenBySeven) {
    std::uint32_t seed = 100;
    const std::int32_t divisors[] = {1,       8,       16,      2048, 4096,  1 << 16,
                                     1 << 20, 1 << 21, 1 << 23, 3,    -4096, 0};
    for (const int image : {0, 1}) {
        for (const TSeparableCase& c : kSeparable) {
            MakeImage(source_, image, seed++);
            SCOPED_TRACE(c.name);
            TConvolutionKernel7x7 kernel{};
            for (std::size_t i = 0; i < 49; ++i) kernel.taps[i] = c.row[i / 7] * c.column[i % 7];
            kernel.taps[24] += c.extra;
            for (const std::int32_t divisor : divisors) {
                kernel.divisor = divisor;
                for (const std::int32_t bias : {0, -5, 32767, -32768, 40000}) {
                    Convolve7x7Divide(expected_, source_, kernel, 49, bias);
                    table_.Convolve7x7DivideProc(actual_, source_, kernel, 49, bias);
                    ASSERT_TRUE(SameBitmap(expected_, actual_))
                        << "divisor " << divisor << " bias " << bias;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SupportedWidths, PlainWordSums,
                         ::testing::ValuesIn(SupportedTargets(TFormKind::kPlain)),
                         testing::TargetTestName);

}  // namespace
}  // namespace orvane
