// The 3x3, 5x5 and 7x7 kernel routines: frame, border and alpha rules on every target of both
// kinds, and the inputs where the packed lanes and the 32-bit plain forms part ways.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "TestImages.h"
#include "convolution/Convolve3x3.h"
#include "convolution/Convolve5x5.h"
#include "convolution/Convolve7x7.h"
#include "convolution/dispatch/Variants.h"

namespace orvane {
namespace {

using testing::BorderKept;
using testing::MakeRandom;
using testing::MakeUniform;
using testing::SameBitmap;

// The two modes on the widest width.
const TVariantTable& Plain() {
    // Built on the first call and shared by later ones, so the returned reference stays valid for
    // the whole run. Taking back() needs a list that is not empty and has its widest target last.
    static const TVariantTable table = VariantTableFor(SupportedTargets(TFormKind::kPlain).back());
    return table;
}
const TVariantTable& WidestLanes() {
    static const TVariantTable table = VariantTableFor(SupportedTargets(TFormKind::kPacked).back());
    return table;
}

// Only the middle tap is set (index 4 = row 1 * 3 + column 1), so a channel's sum is simply tap *
// value. That lets a test pick the exact sum that reaches the divide, shift or limit step.
TConvolutionKernel3x3 Centre3x3(std::int32_t tap, std::int32_t divisor = 1) {
    TConvolutionKernel3x3 k{};
    k.taps[4] = tap;
    k.divisor = divisor;
    return k;
}
// The same for 5x5, where the middle is index 12 = 2 * 5 + 2. The same tap and divisor therefore
// give the same sum at both sizes.
TConvolutionKernel5x5 Centre5x5(std::int32_t tap, std::int32_t divisor = 1) {
    TConvolutionKernel5x5 k{};
    k.taps[12] = tap;
    k.divisor = divisor;
    return k;
}

// Runs each TEST_P once per target, with that target's table. The two bitmaps are reused from call
// to call within a test, so a routine has to size and overwrite the destination whatever it held
// before.
class EveryTarget : public ::testing::TestWithParam<TTarget> {
  protected:
    const TVariantTable table_ = VariantTableFor(GetParam());
    TBitmap32 source_, result_;
};

TEST_P(EveryTarget, FrameBorderAndSmallSources) {
    // The sizes straddle both minimum frames: 4x100 is filtered by 3x3 but only copied by 5x5,
    // while 6x100 is filtered by both. The equality runs both ways: a source that is too small
    // must come back unchanged, and one large enough must not, which random pixels make visible.
    for (const auto& [w, h] : {std::pair{0, 0}, {2, 5}, {5, 2}, {4, 100}, {100, 4}, {6, 100}}) {
        MakeRandom(source_, w, h, 11);
        Convolve3x3(table_, result_, source_, Filters3x3[6], 9, 0);
        EXPECT_EQ(w < 3 || h < 3, SameBitmap(source_, result_)) << w << "x" << h;
        ConvolvePreset5x5(table_, result_, source_, 1, 0);
        EXPECT_EQ(w < 5 || h < 5, SameBitmap(source_, result_)) << w << "x" << h;
    }
    // 37 is odd, so rows do not divide evenly into vectors of several pixels and the border check
    // also covers how a row's remainder is handled.
    MakeRandom(source_, 37, 13, 12);
    for (std::size_t i = 0; i < Filters3x3.size(); ++i) {
        Convolve3x3(table_, result_, source_, Filters3x3[i], 9, 0);
        ASSERT_TRUE(BorderKept(source_, result_, 1)) << i;
    }
    // A 5x5 kernel reaches two pixels out from its centre, so the untouched frame is two pixels
    // wide here against one for 3x3.
    for (std::uint8_t i = 0; i < 7; ++i) {
        ConvolvePreset5x5(table_, result_, source_, i, 0);
        ASSERT_TRUE(BorderKept(source_, result_, 2)) << int(i);
    }
}

TEST_P(EveryTarget, OnlyTheCentreOfAMinimalSourceIsComputed) {
    MakeUniform(source_, 3, 3, 0x80808080);
    Convolve3x3(table_, result_, source_, Filters3x3[14], 9, 0);  // taps sum to 0
    // In a 3x3 image only pixel 4, at (1, 1), has all its neighbours. It becomes 0 because the
    // taps cancel on a uniform area; the other eight are border and keep 0x80 in each channel.
    for (std::int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(result_.ReadPixel(i % 3, i / 3), i == 4 ? 0u : 0x80808080u);
    }
    MakeUniform(source_, 5, 5, 0x80808080);
    ConvolvePreset5x5(table_, result_, source_, 4, 0);
    for (std::int32_t i = 0; i < 25; ++i) {
        EXPECT_EQ(result_.ReadPixel(i % 5, i / 5), i == 12 ? 0u : 0x80808080u);
    }
}

TEST_P(EveryTarget, UniformAreasAndAlpha) {
    MakeUniform(source_, 8, 8, 0xFF336699);
    for (int index : {0, 5, 6, 7}) {  // taps summing to their divisor keep the colour
        Convolve3x3(table_, result_, source_, Filters3x3[index], 9, 0);
        EXPECT_EQ(result_.ReadPixel(3, 4), 0xFF336699u) << index;
    }
    Convolve3x3(table_, result_, source_, Filters3x3[14], 9, 0);  // Laplacian 2: alpha 0 too
    EXPECT_EQ(result_.ReadPixel(3, 4), 0u);
    ConvolvePreset5x5(table_, result_, source_, 0, 0);
    EXPECT_TRUE(SameBitmap(source_, result_));
    ConvolvePreset5x5(table_, result_, source_, 4, 0);
    EXPECT_EQ(result_.ReadPixel(3, 4), 0u);
    // A strong edge saturates: a bright pixel in the dark goes to 255, a dark one to 0.
    MakeUniform(source_, 5, 5, 0xFF101010);
    // Every alpha in the source is 0xFF, and this kernel's taps sum to its divisor, so alpha stays
    // 255 at both pixels checked below while the colours run to opposite limits.
    source_.WritePixel(2, 2, 0xFFF0F0F0);
    Convolve3x3(table_, result_, source_, Filters3x3[6], 9, 0);
    EXPECT_EQ(result_.ReadPixel(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(result_.ReadPixel(1, 2), 0xFF000000u);
}

TEST_P(EveryTarget, BiasRidesTheShiftPath) {
    MakeRandom(source_, 9, 9, 13);
    TBitmap32 unit;
    Convolve3x3(table_, unit, source_, Filters3x3[7], 9, 0);
    TConvolutionKernel3x3 kernel = Filters3x3[7];
    Convolve3x3(table_, result_, source_, kernel, 9, 20);
    // HP1 sums stay within 16 bits, so both forms give the unit sum plus 20, limited.
    TBitmap32 reference;
    // Shift 0 leaves the sum undivided, so this reference is the plain sum plus 20, limited to
    // 0..255. It must match on packed targets as well as plain ones.
    Convolve3x3ShiftPlain(reference, source_, kernel, 9, 0, 20);
    EXPECT_TRUE(SameBitmap(reference, result_));
    // The bias belongs to computed pixels only; the one-pixel frame is copied without it.
    EXPECT_TRUE(BorderKept(source_, result_, 1));
}

TEST(DivideRoutines, TruncateTowardZeroThenAddBias) {
    TBitmap32 source_, result_;
    MakeUniform(source_, 7, 7, 0x01010101);
    struct Case {
        std::int32_t tap, divisor, bias;
        std::uint32_t channel;
    };
    // Each source channel is 1, so the sum equals the tap. -7 / 3 truncates to -2 and plus 10
    // gives 8, where rounding down would give 7; -7 / 2 gives -3 and then 7, where an arithmetic
    // shift would give 6. 767 / 3 is 255, and the bias takes it to 257, limited to 255, so
    // limiting comes after the bias.
    const Case cases[] = {{-7, 3, 10, 8},    {-5, 3, 2, 1},     {767, 3, 2, 255}, {-7, 2, 10, 7},
                          {400, 4, 10, 110}, {1100, 4, 0, 255}, {-400, 4, 0, 0}};
    for (const Case& c : cases) {
        Convolve3x3Divide(result_, source_, Centre3x3(c.tap, c.divisor), 9, c.bias);
        // (3, 3) is the one pixel of a 7x7 image that the 7x7 kernel computes, and it lies inside
        // the 3x3 and 5x5 frames too, so all three sizes are read at the same place. Multiplying
        // by 0x01010101 repeats the channel value in all four bytes.
        EXPECT_EQ(result_.ReadPixel(3, 3), c.channel * 0x01010101u) << c.tap << "/" << c.divisor;
        Convolve5x5Divide(result_, source_, Centre5x5(c.tap, c.divisor), 25, c.bias);
        EXPECT_EQ(result_.ReadPixel(3, 3), c.channel * 0x01010101u) << c.tap << "/" << c.divisor;
        TConvolutionKernel7x7 k7{};
        k7.taps[24] = c.tap;
        k7.divisor = c.divisor;
        Convolve7x7Divide(result_, source_, k7, 49, c.bias);
        EXPECT_EQ(result_.ReadPixel(3, 3), c.channel * 0x01010101u) << c.tap << "/" << c.divisor;
    }
}

TEST_P(EveryTarget, BenchmarkKernelsGiveTheSamePictureInBothModes) {
    MakeRandom(source_, 97, 23, 14);
    TBitmap32 other;
    // These kernels must give identical results in both forms, unlike the inputs in the
    // FormsDiverge tests. The reference is the widest plain target, so narrower plain targets are
    // checked against it as well.
    for (int index : {5, 6, 7}) {
        Convolve3x3(table_, result_, source_, Filters3x3[index], 9, 0);
        Convolve3x3(Plain(), other, source_, Filters3x3[index], 9, 0);
        EXPECT_TRUE(SameBitmap(other, result_)) << index;
    }
    ConvolvePreset5x5(table_, result_, source_, 4, 0);
    ConvolvePreset5x5(Plain(), other, source_, 4, 0);
    EXPECT_TRUE(SameBitmap(other, result_));
}

INSTANTIATE_TEST_SUITE_P(Targets, EveryTarget, ::testing::ValuesIn(EverySupportedTarget()),
                         testing::TargetTestName);

// Where the forms differ: (kernel, channel value) -> lane result, plain result.
struct Divergence {
    // The divisor and bias also decide which routine runs: divisor 1 with no bias takes the unit
    // path, and a power of two takes the shift path. The last three fields are single channel
    // values, repeated over all four channels by the test.
    const char* what;
    std::int32_t size;  // 3 or 5
    std::int32_t tap, divisor, bias;
    std::uint32_t value, lanes, plain;
};

TEST(FormsDiverge, AsTheLaneArithmeticSays) {
    // Lanes keep 16 bits. -300 is 65236 there, and a logical shift by 8 gives 254; in 32 bits the
    // same shift gives 16777214, limited to 255. 129 * 255 = 32895 wraps to -32641 and limits to
    // 0, while 200 * 100 = 20000 still fits and limits to 255. Tap 65537 keeps only its low half,
    // 1, so 7 stays 7; bias 65543 likewise becomes 7.
    const Divergence cases[] = {
        {"3x3 shift 8 of -300", 3, -3, 256, 0, 100, 254, 255},
        {"3x3 unit 129 * 255 wraps", 3, 129, 1, 0, 255, 0, 255},
        {"5x5 unit 200 * 255 wraps", 5, 200, 1, 0, 255, 0, 255},
        {"5x5 unit 200 * 100", 5, 200, 1, 0, 100, 255, 255},
        {"3x3 tap above 16 bits", 3, 65537, 1, 0, 7, 7, 255},
        {"3x3 bias above 16 bits", 3, 1, 2, 65543, 0, 7, 255},
    };
    for (const Divergence& c : cases) {
        TBitmap32 source, lanes, plainResult;
        MakeUniform(source, 6, 6, c.value * 0x01010101u);
        // Both forms get the same kernel, bias and source, so a difference between the two results
        // comes from the arithmetic alone.
        for (auto [table, out] : {std::pair{&WidestLanes(), &lanes}, {&Plain(), &plainResult}}) {
            if (c.size == 3) {
                Convolve3x3(*table, *out, source, Centre3x3(c.tap, c.divisor), 9, c.bias);
            } else {
                Convolve5x5(*table, *out, source, Centre5x5(c.tap, c.divisor), 25, c.bias);
            }
        }
        EXPECT_EQ(lanes.ReadPixel(2, 2), c.lanes * 0x01010101u) << c.what;
        EXPECT_EQ(plainResult.ReadPixel(2, 2), c.plain * 0x01010101u) << c.what;
    }
}

TEST(FormsDiverge, Preset1ShiftsEachRowOnItsOwn) {
    // Uniform v: lanes give 2(v div 16) + 2(v div 4) + (3v div 8), plain gives v.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {255, 251}, {100, 99}, {1, 0}, {16, 16}, {128, 128}};
    // Dropping each row's fraction separately loses more than one division at the end: 255 gives 2
    // * 15 + 2 * 63 + 95 = 251. Multiples of 16 divide exactly in every row, so 16 and 128 come
    // out the same in both forms.
    for (const auto& [v, lanes] : cases) {
        TBitmap32 source, result;
        MakeUniform(source, 9, 9, v * 0x01010101u);
        ConvolvePreset5x5(WidestLanes(), result, source, 1, 0);
        EXPECT_EQ(result.ReadPixel(4, 4), lanes * 0x01010101u) << v;
        ConvolvePreset5x5(Plain(), result, source, 1, 0);
        EXPECT_EQ(result.ReadPixel(4, 4), v * 0x01010101u) << v;
    }
}

TEST(FormsDiverge, LaneShiftOfSixteenOrMoreLeavesTheBias) {
    const std::pair<std::int32_t, std::uint32_t> cases[] = {
        {300, 255}, {7, 7}, {-1, 0}, {65543, 7}};
    TBitmap32 source, result;
    // Random pixels suit this test because the source must not matter: a logical shift of a 16-bit
    // lane by 16 or more leaves 0, whatever the sum was. What remains is the bias cut to 16 bits
    // and limited, so 65543 gives 7 and -1 gives 0.
    MakeRandom(source, 40, 8, 15);
    for (std::int32_t shift : {16, 17, 31}) {
        for (const auto& [bias, channel] : cases) {
            Convolve5x5ShiftLaneEmulation(result, source, Filters5x5[1], 25, shift, bias);
            EXPECT_EQ(result.ReadPixel(20, 4), channel * 0x01010101u) << shift << " " << bias;
            Convolve3x3ShiftLaneEmulation(result, source, Filters3x3[5], 9, shift, bias);
            EXPECT_EQ(result.ReadPixel(20, 4), channel * 0x01010101u) << shift << " " << bias;
        }
    }
}

TEST(FormsDiverge, PlainShiftIsLogicalOnThe32BitSum) {
    // A sum of -1: shift 8 gives 16777215 (255), shift 0 gives -1 (0).
    TBitmap32 source, result;
    MakeUniform(source, 5, 5, 0x01010101);
    Convolve5x5ShiftPlain(result, source, Centre5x5(-1), 25, 8, 0);
    EXPECT_EQ(result.ReadPixel(2, 2), 0xFFFFFFFFu);
    // Without a shift the sign survives, so the limit sees a negative number and returns 0 rather
    // than 255.
    Convolve5x5ShiftPlain(result, source, Centre5x5(-1), 25, 0, 0);
    EXPECT_EQ(result.ReadPixel(2, 2), 0u);
    // C++ leaves a 32-bit shift by 40 undefined, so the routine has to treat such a count itself.
    // The sum drops out and only the bias of 3 remains in each channel.
    Convolve3x3ShiftPlain(result, source, Centre3x3(-1), 9, 40, 3);  // a count past 31: 0
    EXPECT_EQ(result.ReadPixel(2, 2), 0x03030303u);
}

TEST(DirectCalls, DegenerateDivisorsAndOneBitmapForBoth) {
    TBitmap32 source, result, expected;
    MakeUniform(source, 8, 8, 0x80808080);
    // Divisor 0 divides by 1; INT_MIN / -1 wraps to INT_MIN and limits to 0.
    Convolve3x3Divide(result, source, Centre3x3(1, 0), 9, 0);
    EXPECT_EQ(result.ReadPixel(3, 3), 0x80808080u);
    // 128 * 2^24 is 2^31, which wraps to INT_MIN. Its negation does not fit in 32 bits, and a
    // plain integer division by -1 would trap on x86, so the divide routines need a defined result
    // for this pair.
    Convolve5x5Divide(result, source, Centre5x5(1 << 24, -1), 25, 0);
    EXPECT_EQ(result.ReadPixel(3, 3), 0u);
    TConvolutionKernel7x7 k7{};
    k7.taps[24] = 1 << 24;
    k7.divisor = -1;
    Convolve7x7Divide(result, source, k7, 49, 0);
    EXPECT_EQ(result.ReadPixel(3, 3), 0u);
    k7.divisor = 0;
    k7.taps[24] = 1;
    Convolve7x7Divide(result, source, k7, 49, 0);
    EXPECT_EQ(result.ReadPixel(3, 3), 0x80808080u);

    // The same bitmap as source and destination gives what two bitmaps would.
    for (const TTarget target : EverySupportedTarget()) {
        const TVariantTable table = VariantTableFor(target);
        // The source is refilled before each pair because the second call of a pair overwrites it.
        // The two-bitmap result has to be taken first, while the source still holds its original
        // pixels.
        MakeRandom(source, 30, 9, 16);
        Convolve3x3(table, expected, source, Filters3x3[6], 9, 0);
        Convolve3x3(table, source, source, Filters3x3[6], 9, 0);
        EXPECT_TRUE(SameBitmap(expected, source)) << TargetName(target);
        MakeRandom(source, 30, 9, 17);
        ConvolvePreset5x5(table, expected, source, 1, 0);
        ConvolvePreset5x5(table, source, source, 1, 0);
        EXPECT_TRUE(SameBitmap(expected, source)) << TargetName(target);
        MakeRandom(source, 30, 9, 18);
        table.GaussianBlurProc(expected, source);
        table.GaussianBlurProc(source, source);
        EXPECT_TRUE(SameBitmap(expected, source)) << TargetName(target);
    }
}

TEST(Convolve7x7Divide, FrameBorderAndIdentity) {
    TBitmap32 source, result;
    TConvolutionKernel7x7 identity{};
    identity.taps[24] = 1;
    identity.divisor = 1;
    // With the identity kernel both paths must return the source: a width of 6 is too narrow for
    // any 7x7 neighbourhood and is copied, while 19x12 really goes through the sum and divide.
    MakeRandom(source, 6, 100, 18);
    Convolve7x7Divide(result, source, identity, 49, 0);
    EXPECT_TRUE(SameBitmap(source, result));
    MakeRandom(source, 19, 12, 19);
    Convolve7x7Divide(result, source, identity, 49, 0);
    EXPECT_TRUE(SameBitmap(source, result));
    TConvolutionKernel7x7 sum{};
    sum.taps.fill(1);
    sum.divisor = 49;
    Convolve7x7Divide(result, source, sum, 49, 0);
    EXPECT_TRUE(BorderKept(source, result, 3));
    MakeUniform(source, 7, 7, 0x11223344);
    sum.taps.fill(0);
    // Only the top-left tap is set, so the centre pixel must take the value at (0, 0), three
    // pixels up and left. A kernel applied mirrored would read (6, 6) instead and give 0x11223344.
    sum.taps[0] = 1;
    sum.divisor = 1;
    source.WritePixel(0, 0, 0x55667788);
    Convolve7x7Divide(result, source, sum, 49, 0);
    for (std::int32_t i = 0; i < 49; ++i) {
        // Pixel 24 is the centre, 3 * 7 + 3, and the only one computed; pixel 0 shows the marker
        // because the border is copied.
        const TColor32 expected = i == 24 ? 0x55667788u : (i == 0 ? 0x55667788u : 0x11223344u);
        EXPECT_EQ(result.ReadPixel(i % 7, i / 7), expected) << i;
    }
}

}  // namespace
}  // namespace orvane
