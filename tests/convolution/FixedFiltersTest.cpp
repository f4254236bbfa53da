// Gaussian blur, sharpen and the colour distances: every target of both kinds gives what the
// scalar plain code gives, for every input.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "TestImages.h"
#include "convolution/dispatch/Variants.h"

namespace orvane {
namespace {

using testing::BorderKept;
using testing::MakeRandom;
using testing::MakeUniform;
using testing::SameBitmap;

// Ties the free plain function to a member pointer into the variant table, so one loop can run the
// reference and then pick the same filter out of any target's table with .*slot.
struct FixedFilter {
    const char* name;
    TBitmapProc plain;
    TBitmapProc TVariantTable::*slot;
};
const FixedFilter kFilters[] = {{"gaussian", &GaussianBlurPlain, &TVariantTable::GaussianBlurProc},
                                {"sharpen", &SharpenPlain, &TVariantTable::SharpenProc}};

TEST(FixedFilters, EveryTargetBitIdenticalAndFrameRules) {
    const std::pair<std::int32_t, std::int32_t> sizes[] = {{0, 0}, {1, 9}, {2, 100}, {100, 2},
                                                           {3, 3}, {4, 4}, {37, 21}, {300, 5}};
    // Nothing here resizes plain or other, so a filter has to size its destination to the source
    // itself, growing and shrinking as the loop moves through the sizes.
    TBitmap32 source, plain, other;
    for (const FixedFilter& f : kFilters) {
        for (const auto& [w, h] : sizes) {
            // The seed depends on the size alone, so both filters are given the same seed for a
            // given size.
            MakeRandom(source, w, h, static_cast<std::uint32_t>(w + 7 * h));
            f.plain(plain, source);
            SCOPED_TRACE(::testing::Message() << f.name << " " << w << "x" << h);
            for (const TTarget target : EverySupportedTarget()) {
                (VariantTableFor(target).*f.slot)(other, source);
                EXPECT_TRUE(SameBitmap(plain, other)) << TargetName(target);
            }
            // Checked on the plain result only; the comparisons above already tie every target's
            // output to it.
            EXPECT_TRUE(BorderKept(source, plain, 1));
            // Below three pixels in either direction no pixel has a full 3x3 neighbourhood. A
            // 2x100 image is therefore all border, and the output must equal the source.
            if (w < 3 || h < 3) {
                EXPECT_TRUE(SameBitmap(source, plain));
            }
        }
        // The four bytes all differ, so swapped channels would show. A flat field survives only if
        // the weights add up to the divisor.
        MakeUniform(source, 6, 6, 0x7F3A12C4);
        f.plain(plain, source);
        EXPECT_TRUE(SameBitmap(source, plain)) << f.name << " keeps a uniform image";
    }
}

// One channel's values around a single changed pixel at (3, 3) of a 7x7 field.
std::array<std::uint32_t, 3> Around(const TBitmap32& result, int shift) {
    // (3, 2) shares an edge with the changed pixel and (2, 2) only a corner, so the three values
    // expose the centre, direct and diagonal weights in that order.
    return {(result.ReadPixel(3, 3) >> shift) & 0xFF, (result.ReadPixel(3, 2) >> shift) & 0xFF,
            (result.ReadPixel(2, 2) >> shift) & 0xFF};
}

TEST(FixedFilters, ImpulseResponses) {
    struct Case {
        const char* what;
        TColor32 field, spot;
        int shift;
        std::array<std::uint32_t, 3> centreDirectDiagonal;
        bool gaussian;
    };
    // The blur weighs 4, 2 and 1 over 16 and truncates: 255 * 4 / 16 = 63.75 gives 63, then 31 and
    // 15. Sharpen weighs the centre 5 and direct neighbours -1: a spot 20 above 100 gives 100 + 5
    // * 20 = 200 beside 100 - 20 = 80, and diagonals stay at 100. A spot 100 above would give 600,
    // which clamps to 255.
    const Case cases[] = {
        {"blur of 255 in the dark", 0x00000000, 0x00FF0000, 16, {63, 31, 15}, true},
        {"blur of alpha", 0x00000000, 0xFF000000, 24, {63, 31, 15}, true},
        {"sharpen 120 in 100", 0x64646464, 0x64786464, 16, {200, 80, 100}, false},
        {"sharpen 200 in 100", 0x64646464, 0x64C86464, 16, {255, 0, 100}, false},
    };
    TBitmap32 source, result;
    for (const Case& c : cases) {
        for (const FixedFilter& f : kFilters) {
            // Anything other than the Gaussian counts as sharpen here, so a third entry in
            // kFilters would also be run against the sharpen cases.
            if ((f.plain == &GaussianBlurPlain) != c.gaussian) continue;
            // The plain form goes first in the list, so the reference itself is held to the
            // hand-worked numbers.
            std::vector<TBitmapProc> procs{f.plain};
            for (const TTarget target : EverySupportedTarget()) {
                procs.push_back(VariantTableFor(target).*f.slot);
            }
            for (TBitmapProc proc : procs) {
                MakeUniform(source, 7, 7, c.field);
                // The centre of a 7x7 field keeps the spot and its eight neighbours clear of the
                // border, which is not filtered.
                source.WritePixel(3, 3, c.spot);
                proc(result, source);
                EXPECT_EQ(Around(result, c.shift), c.centreDirectDiagonal) << c.what;
                // the other channels are untouched by the spot
                EXPECT_EQ(result.ReadPixel(3, 3) & ~(0xFFu << c.shift),
                          c.field & ~(0xFFu << c.shift))
                    << c.what;
            }
        }
    }
}

TEST(ColorDistance, KnownPairs) {
    struct Case {
        TColor32 a, b;
        std::int32_t squared, absolute;
    };
    // Alpha counts like any other channel: four differences of 255 give 4 * 65025 = 260100 squared
    // and 4 * 255 = 1020 absolute. The last pair differs by -3, -1, 1 and 3, which would cancel to
    // 0 if signs were kept, but must give 20 and 8.
    const Case cases[] = {{0xFF000000, 0x00FFFFFF, 260100, 1020},
                          {0xC8102030, 0x00102030, 40000, 200},
                          {0x12345678, 0x12345678, 0, 0},
                          {0x00000000, 0x000000FF, 65025, 255},
                          {0x01020304, 0x04030201, 9 + 1 + 1 + 9, 8}};
    for (const Case& c : cases) {
        for (auto [sq, ab] : {std::pair{&ColorDistanceSqPlain, &ColorDistanceAbsPlain},
                              {&ColorDistanceSqMMX, &ColorDistanceAbsMMX},
                              {&ColorDistanceSqLaneEmulation, &ColorDistanceAbsLaneEmulation}}) {
            EXPECT_EQ(sq(c.a, c.b), c.squared);
            // Swapping the colours flips the sign of every channel difference, so a form that
            // handles only one direction fails one of the two calls.
            EXPECT_EQ(sq(c.b, c.a), c.squared);
            EXPECT_EQ(ab(c.a, c.b), c.absolute);
            EXPECT_EQ(ab(c.b, c.a), c.absolute);
        }
    }
}

TEST(ColorDistance, FormsAgreeForEveryChannelPairAndRandomColours) {
    // Every channel is independent: all 65536 byte pairs in each position, then random pairs.
    for (int shift = 0; shift < 32; shift += 8) {
        for (std::uint32_t a = 0; a < 256; ++a) {
            for (std::uint32_t b = 0; b < 256; ++b) {
                // The other three bytes are zero in both colours, so the distance is this one
                // channel's share.
                const TColor32 x = a << shift, y = b << shift;
                // ASSERT rather than EXPECT stops at the first mismatch; a broken form could
                // otherwise report up to 262144 pairs per check.
                ASSERT_EQ(ColorDistanceSqMMX(x, y), ColorDistanceSqPlain(x, y));
                ASSERT_EQ(ColorDistanceAbsMMX(x, y), ColorDistanceAbsPlain(x, y));
                ASSERT_EQ(ColorDistanceSqLaneEmulation(x, y), ColorDistanceSqPlain(x, y));
                ASSERT_EQ(ColorDistanceAbsLaneEmulation(x, y), ColorDistanceAbsPlain(x, y));
            }
        }
    }
    // The standard fixes this generator's sequence for a given seed, so a failing pair comes back
    // on every run. Each draw fills all 32 bits, so the four channels are summed together here,
    // which the loops above never do.
    std::mt19937 random(21);
    for (int i = 0; i < 200000; ++i) {
        const TColor32 x = random(), y = random();
        ASSERT_EQ(ColorDistanceSqMMX(x, y), ColorDistanceSqPlain(x, y));
        ASSERT_EQ(ColorDistanceAbsMMX(x, y), ColorDistanceAbsPlain(x, y));
        ASSERT_EQ(ColorDistanceSqLaneEmulation(x, y), ColorDistanceSqPlain(x, y));
        ASSERT_EQ(ColorDistanceAbsLaneEmulation(x, y), ColorDistanceAbsPlain(x, y));
    }
    // The slots of every target hold one of these.
    for (const TTarget target : EverySupportedTarget()) {
        const TVariantTable table = VariantTableFor(target);
        // This pair gives the largest possible distance, and 260100 does not fit in 16 bits. The
        // two expected results also differ, so a table with its squared and absolute slots
        // exchanged fails.
        EXPECT_EQ(table.ColorDistanceSqProc(0xFF000000, 0x00FFFFFF), 260100) << TargetName(target);
        EXPECT_EQ(table.ColorDistanceAbsProc(0xFF000000, 0x00FFFFFF), 1020) << TargetName(target);
    }
}

}  // namespace
}  // namespace orvane
