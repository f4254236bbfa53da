// The row-access, pixel-pointer and fixed packed routines: colour channels only, alpha 255.
#include <gtest/gtest.h>

#include <climits>

#include "TestImages.h"
#include "convolution/Convolve3x3.h"
#include "convolution/Errors.h"
#include "convolution/classic/MMXFixed.h"
#include "convolution/classic/PixelPtr.h"
#include "convolution/classic/Scanline.h"
#include "convolution/dispatch/Variants.h"
#include "platform/Errors.h"

namespace orvane {
namespace {

using testing::BorderKept;
using testing::MakeRandom;
using testing::MakeUniform;
using testing::SameBitmap;

TEST(ClampByte, LimitsToAByte) {
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {-1, 0},    {0, 0},       {1, 1},         {254, 254}, {255, 255},
        {256, 255}, {INT_MIN, 0}, {INT_MAX, 255}, {128, 128}};
    for (const auto& [in, out] : cases) EXPECT_EQ(ClampByte(in), out) << in;
}

// Runs the scanline filter on a copy of `source` with the given kernel and divisor.
void Scanline(TBitmap32& result, const TBitmap32& source, std::span<const std::int32_t> kernel,
              std::uint16_t divisor) {
    result.CopyFrom(source);
    ConvolveScanline(kernel, divisor, &result);
}

TEST(ConvolveScanline, FiltersColourMakesInteriorOpaqueKeepsBorder) {
    TBitmap32 source, result;
    MakeRandom(source, 9, 7, 1);
    Scanline(result, source, ScanlineKernel, 1);
    EXPECT_TRUE(BorderKept(source, result, 1));
    for (std::int32_t y = 1; y < 6; ++y) {
        for (std::int32_t x = 1; x < 8; ++x) {
            const TColor32 p = result.ReadPixel(x, y);
            EXPECT_EQ(AlphaOf(p), 255);
            std::int32_t expected = 9 * RedOf(source.ReadPixel(x, y));
            for (int i = 0; i < 9; ++i) {
                if (i != 4) expected -= RedOf(source.ReadPixel(x - 1 + i % 3, y - 1 + i / 3));
            }
            EXPECT_EQ(RedOf(p), ClampByte(expected));
        }
    }
}

TEST(ConvolveScanline, UniformAreaKeepsItsColour) {
    TBitmap32 source, result;
    MakeUniform(source, 5, 5, 0x00336699);
    Scanline(result, source, ScanlineKernel, 1);
    EXPECT_EQ(result.ReadPixel(2, 2), 0xFF336699u);
    EXPECT_EQ(result.ReadPixel(0, 0), 0x00336699u);  // border keeps alpha 0
}

TEST(ConvolveScanline, DivisorTruncatesTowardZeroAndLimits) {
    // Single centre tap: the sum is tap * value.
    const std::int32_t minusSeven[9] = {0, 0, 0, 0, -7, 0, 0, 0, 0};
    const std::int32_t sixHundred[9] = {0, 0, 0, 0, 600, 0, 0, 0, 0};
    TBitmap32 source, result;
    MakeUniform(source, 3, 3, 0xFF010101);
    Scanline(result, source, minusSeven, 2);
    EXPECT_EQ(result.ReadPixel(1, 1), 0xFF000000u);
    Scanline(result, source, sixHundred, 2);
    EXPECT_EQ(result.ReadPixel(1, 1), 0xFFFFFFFFu);
}

TEST(ConvolveScanline, SmallBitmapsTenthElementZeroDivisorAndShortKernels) {
    TBitmap32 source, result, reference;
    for (auto [w, h] : {std::pair{0, 0}, {1, 5}, {2, 9}, {5, 2}}) {
        MakeRandom(source, w, h, 3);
        Scanline(result, source, ScanlineKernel, 1);
        EXPECT_TRUE(SameBitmap(source, result)) << w << "x" << h;
    }
    // Elements after the ninth are ignored.
    MakeRandom(source, 6, 6, 4);
    const std::int32_t ten[10] = {-1, -1, -1, -1, 9, -1, -1, -1, -1, 1000};
    Scanline(reference, source, ScanlineKernel, 1);
    Scanline(result, source, ten, 1);
    EXPECT_TRUE(SameBitmap(reference, result));
    // Divisor 0 applies the taps as if it were 1.
    Scanline(result, source, ScanlineKernel, 0);
    EXPECT_TRUE(SameBitmap(reference, result));
    // Fewer than nine taps and an absent bitmap are refused before anything is written.
    const std::int32_t eight[8] = {};
    EXPECT_THROW(ConvolveScanline(eight, 1, &result), EConvolutionError);
    EXPECT_TRUE(SameBitmap(reference, result));
    try {
        ConvolveScanline(ScanlineKernel, 1, nullptr);
        FAIL();
    } catch (const EBitmapError& e) {
        EXPECT_STREQ(e.what(), "The source is nil");
    }
}

TEST(ConvolvePixelPtr, MeanRemovalEqualsScanlineForAnySource) {
    TBitmap32 source, viaPointers, viaRows;
    for (auto [w, h] : {std::pair{64, 31}, {3, 3}, {3, 17}, {17, 3}, {2, 8}}) {
        MakeRandom(source, w, h, static_cast<std::uint32_t>(w * h));
        ConvolvePixelPtr(viaPointers, source, Filters3x3[6], 9);
        Scanline(viaRows, source, ScanlineKernel, 1);
        EXPECT_TRUE(SameBitmap(viaRows, viaPointers)) << w << "x" << h;
    }
}

TEST(ConvolvePixelPtr, EdgeCases) {
    TBitmap32 source, result;
    // Gaussian low pass keeps a uniform colour and makes it opaque.
    MakeUniform(source, 4, 4, 0x10203040);
    ConvolvePixelPtr(result, source, Filters3x3[5], 9);
    EXPECT_EQ(result.ReadPixel(1, 2), 0xFF203040u);
    EXPECT_EQ(result.ReadPixel(0, 2), 0x10203040u);
    // Divisor -1 with the centre tap 1 gives 0 in every colour channel.
    TConvolutionKernel3x3 negate{{0, 0, 0, 0, 1, 0, 0, 0, 0}, -1};
    MakeRandom(source, 5, 5, 9);
    ConvolvePixelPtr(result, source, negate, 9);
    EXPECT_EQ(result.ReadPixel(2, 2), 0xFF000000u);
    // HP1 on a single bright red pixel: 255 there, 0 at its direct neighbours.
    MakeUniform(source, 5, 5, 0xFF000000);
    source.WritePixel(2, 2, 0xFFFF0000);
    ConvolvePixelPtr(result, source, Filters3x3[7], 9);
    EXPECT_EQ(RedOf(result.ReadPixel(2, 2)), 255);
    EXPECT_EQ(RedOf(result.ReadPixel(1, 2)), 0);
    EXPECT_EQ(RedOf(result.ReadPixel(2, 1)), 0);
}

TEST(ConvolvePixelPtr, DegenerateDivisorsDoNotTrap) {
    TBitmap32 source, result;
    MakeUniform(source, 3, 3, 0xFF808080);
    // Divisor 0: as if 1.
    ConvolvePixelPtr(result, source, TConvolutionKernel3x3{{0, 0, 0, 0, 1, 0, 0, 0, 0}, 0}, 9);
    EXPECT_EQ(result.ReadPixel(1, 1), 0xFF808080u);
    // A sum of INT_MIN divided by -1 wraps to INT_MIN and limits to 0. 128 * 2^24 = 2^31.
    ConvolvePixelPtr(result, source, TConvolutionKernel3x3{{0, 0, 0, 0, 1 << 24, 0, 0, 0, 0}, -1},
                     9);
    EXPECT_EQ(result.ReadPixel(1, 1), 0xFF000000u);
}

TEST(ConvolveMMXFixed, InteriorMatchesMeanRemovalBorderKeepsDestination) {
    TBitmap32 source, destination, reference;
    MakeRandom(source, 23, 11, 5);
    testing::MakeUniform(destination, 23, 11, 0x12345678);
    testing::NotificationCounter notifications(destination);
    ConvolveMMXFixed(source, destination, 0);
    EXPECT_EQ(notifications.count(), 1);
    for (const TTarget target : EverySupportedTarget()) {
        Convolve3x3(VariantTableFor(target), reference, source, Filters3x3[6], 9, 0);
        for (std::int32_t y = 0; y < 11; ++y) {
            for (std::int32_t x = 0; x < 23; ++x) {
                const TColor32 got = destination.ReadPixel(x, y);
                if (x == 0 || y == 0 || x == 22 || y == 10) {
                    ASSERT_EQ(got, 0x12345678u);
                } else {
                    ASSERT_EQ(got, reference.ReadPixel(x, y) | 0xFF000000u) << x << "," << y;
                }
            }
        }
    }
}

TEST(ConvolveMMXFixed, SmallSourcesResizeAndStillNotify) {
    TBitmap32 source, destination;
    MakeRandom(source, 2, 2, 6);
    testing::NotificationCounter notifications(destination);
    ConvolveMMXFixed(source, destination, 0);
    EXPECT_EQ(destination.Width(), 2);
    EXPECT_EQ(destination.Height(), 2);
    EXPECT_EQ(notifications.count(), 2);  // the resize, then the routine's own
    // A transparent uniform source becomes opaque and keeps its colour; a 3x3 source writes
    // only its centre.
    MakeUniform(source, 3, 3, 0x00405060);
    MakeUniform(destination, 3, 3, 0x01010101);
    ConvolveMMXFixed(source, destination, 0);
    EXPECT_EQ(destination.ReadPixel(1, 1), 0xFF405060u);
    EXPECT_EQ(destination.ReadPixel(0, 1), 0x01010101u);
}

}  // namespace
}  // namespace orvane
