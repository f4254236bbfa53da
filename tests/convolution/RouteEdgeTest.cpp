// Every route of every slot at the edges of its proof (RouteEdges.h): each generated case takes
// the route it was made for, every route the plan can choose has cases, and every target of both
// kinds gives its kind's reference bits on images that drive the sums to their ends, at widths
// that leave vector tails, fall one pixel short of a vector, or split the ring's chunks.
#include <gtest/gtest.h>
#include <hwy/detect_targets.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "RouteEdges.h"
#include "TestImages.h"
#include "convolution/dispatch/Caches.h"
#include "convolution/dispatch/Variants.h"
#include "convolution/plan/Plan.h"

namespace orvane {
namespace {

using plan::TRoute;
using testing::TEdgeCase;
using testing::TEdgeImage;
using testing::TEdgeSlot;

// The bodies the widths most processors run have (lean builds have fewer).
constexpr plan::TWidthBodies kBodies = plan::BodiesFor(HWY_AVX2);

// Routes as bits of a mask.
constexpr std::uint32_t RouteBits(std::initializer_list<TRoute> routes) {
    std::uint32_t bits = 0;
    for (const TRoute route : routes) bits |= 1u << static_cast<int>(route);
    return bits;
}

// Every route the plan can choose for the slot on a width with `bodies`.
constexpr std::uint32_t RoutesOf(TEdgeSlot slot, plan::TWidthBodies bodies) {
    const std::uint32_t exact3x3 =
        RouteBits({TRoute::kSeparable, TRoute::kBoxAndCentre, TRoute::kCrossAndCentre,
                   TRoute::kEveryTapExact, TRoute::kByteDifference}) |
        (bodies.arrangements ? RouteBits({TRoute::kArrangement, TRoute::kRowsAndCentre}) : 0);
    const std::uint32_t wide = RouteBits({TRoute::kWordSumsWidened, TRoute::kWideSums});
    switch (slot) {
        case TEdgeSlot::kPacked3x3Unit:
            return exact3x3 | RouteBits({TRoute::kCopy, TRoute::kLaneSteps});
        case TEdgeSlot::kPacked3x3Shift:
            return exact3x3 | RouteBits({TRoute::kLaneSteps, TRoute::kBlur121});
        case TEdgeSlot::kPacked5x5Unit:
            return RouteBits({TRoute::kFewTaps, TRoute::kRowSumRing, TRoute::kLaneSteps}) |
                   (bodies.joinedSides ? RouteBits({TRoute::kBoxAndCentre}) : 0);
        case TEdgeSlot::kPacked5x5Shift:
            return RouteBits({TRoute::kFewTaps, TRoute::kRowSumRing, TRoute::kLaneSteps});
        case TEdgeSlot::kPlain3x3Unit:
            return exact3x3 | wide;
        case TEdgeSlot::kPlain3x3Shift:
            return exact3x3 | wide |
                   RouteBits({TRoute::kWordSums, TRoute::kFillBias, TRoute::kBlur121});
        case TEdgeSlot::kPlain3x3Divide:
            return exact3x3 | wide |
                   RouteBits({TRoute::kWordSums, TRoute::kFillBias, TRoute::kWordSumsDivided,
                              TRoute::kScalar, TRoute::kBlur121});
        case TEdgeSlot::kPlain5x5Unit:
            return wide | RouteBits({TRoute::kRowSumRing, TRoute::kWordSums});
        case TEdgeSlot::kPlain5x5Shift:
            return wide | RouteBits({TRoute::kRowSumRing, TRoute::kWordSums, TRoute::kFillBias});
        case TEdgeSlot::kPlain5x5Divide:
            return wide | RouteBits({TRoute::kRowSumRing, TRoute::kWordSums, TRoute::kFillBias,
                                     TRoute::kScalar});
        case TEdgeSlot::kPlain7x7Divide:
            return wide | RouteBits({TRoute::kWordSums, TRoute::kSeparableWords, TRoute::kFillBias,
                                     TRoute::kScalar});
    }
    return 0;
}

class RouteEdges : public ::testing::TestWithParam<TEdgeSlot> {};

// On the bodies of AVX2 and of AVX-512, which joins side columns from aligned loads.
TEST_P(RouteEdges, EachCaseTakesItsRouteAndEveryRouteHasCases) {
    for (const plan::TWidthBodies bodies : {kBodies, plan::BodiesFor(HWY_AVX3)}) {
        SCOPED_TRACE(bodies.joinedSides ? "AVX-512 bodies" : "AVX2 bodies");
        std::uint32_t covered = 0;
        for (const TEdgeCase& c : testing::EdgeCases(GetParam(), bodies)) {
            const plan::TPlan plan = testing::PlanOf(c, bodies);
            EXPECT_EQ(plan::RouteName(plan.route), plan::RouteName(c.route))
                << testing::Describe(c);
            if (c.highProducts) {
                EXPECT_EQ(plan.highProducts, *c.highProducts) << testing::Describe(c);
            }
            covered |= RouteBits({c.route});
        }
        const std::uint32_t routes = RoutesOf(GetParam(), bodies);
        for (int route = 0; route < 32; ++route) {
            if ((routes >> route & ~covered >> route & 1u) != 0) {
                ADD_FAILURE() << "no case for " << plan::RouteName(static_cast<TRoute>(route));
            }
        }
    }
}

// Interior sizes: a tail on every width (37 = 2 x 16 + 5) over an odd number of rows, one pixel
// short of each width's vector and a vector exactly, and for the 5x5 a second chunk of the ring
// and of the lane steps' split rows (chunks of 256) with a tail of its own. The 5x5 also runs
// with its output beyond the cache (every output larger than it), where the ring streams its
// output on rows of whole 64-byte vectors (one vector, and two chunks, over an odd number of
// rows) and the preset shapes walk row groups on AVX-512 (two groups of eight and three rows
// alone; one group and three rows on rows of whole vectors).
struct TImageSize {
    std::int32_t width, height;
    TEdgeImage image;
    bool beyondCache = false;
};

std::vector<TImageSize> ImageSizes(TEdgeSlot slot) {
    // 19 interior rows: the bodies that walk rows in groups of eight take two and a remainder.
    std::vector<TImageSize> sizes = {{37, 7, TEdgeImage::kEnds},
                                     {37, 7, TEdgeImage::kBlackAndRandom},
                                     {37, 21, TEdgeImage::kBlackAndRandom}};
    for (const std::int32_t width : {3, 4, 7, 8, 15, 16}) {
        sizes.push_back({width, 2, TEdgeImage::kEnds});
    }
    if (testing::KernelSizeOf(slot) == 5) {
        sizes.push_back({254 + 19, 2, TEdgeImage::kEnds});
        sizes.push_back({16 - 4, 3, TEdgeImage::kBlackAndRandom, true});
        sizes.push_back({320 - 4, 11, TEdgeImage::kBlackAndRandom, true});
        sizes.push_back({37, 19, TEdgeImage::kBlackAndRandom, true});
    }
    return sizes;
}

TEST_P(RouteEdges, EveryTargetGivesItsKindsReferenceBits) {
    struct TTable {
        TTarget target;
        std::string name;
        TVariantTable table;
    };
    std::vector<TTable> tables;
    for (const TTarget target : EverySupportedTarget()) {
        if (target.width != 0)
            tables.push_back({target, TargetName(target), VariantTableFor(target)});
    }
    // The references: the lane emulation and the scalar plain code (the divide slots are plain
    // in both).
    const TVariantTable references[] = {VariantTableFor({TFormKind::kPacked, 0}),
                                        VariantTableFor({TFormKind::kPlain, 0})};
    const std::vector<TEdgeCase> cases = testing::EdgeCases(GetParam(), kBodies);
    int failures = 0;
    TBitmap32 source, actual;
    TBitmap32 expected[2];
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TEdgeCase& c = cases[i];
        for (const TImageSize& size : ImageSizes(GetParam())) {
            testing::MakeEdgeImage(c, size.image, size.width, size.height,
                                   static_cast<std::uint32_t>(i), source);
            for (int kind = 0; kind < 2; ++kind) {
                testing::RunEdgeCase(references[kind], c, expected[kind], source);
            }
            for (const TTable& t : tables) {
                {
                    const TCacheScope cache(size.beyondCache ? 1 : CacheBytesForCalls());
                    testing::RunEdgeCase(t.table, c, actual, source);
                }
                const auto same = testing::SameBitmap(
                    expected[t.target.kind == TFormKind::kPacked ? 0 : 1], actual);
                if (same) continue;
                ADD_FAILURE() << t.name << ", " << testing::Describe(c) << ", "
                              << (size.image == TEdgeImage::kEnds ? "ends" : "black and random")
                              << (size.beyondCache ? " beyond the cache" : "")
                              << " image, interior " << size.width << "x" << size.height << ": "
                              << same.message();
                // A broken route fails most of its cases: the first few say enough.
                if (++failures == 8) return;
            }
        }
    }
}

std::string SlotTestName(const ::testing::TestParamInfo<TEdgeSlot>& info) {
    std::string name(testing::EdgeSlotName(info.param));
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Slots, RouteEdges, ::testing::ValuesIn(testing::kEdgeSlots), SlotTestName);

// The example pinned to its value, on every packed target: five taps of 51 down the
// centre column, shift 1, bias 300, on white. The shifted rows sum to 32510 and the bias carries
// that past 32767, where the saturating add holds it: 255 in every channel. Rows of the same sum
// over more than eight taps take the ring of row sums instead.
TEST(RouteEdgesPinned, TheBiasSaturatesPastTheShiftedRowsOnEveryPackedTarget) {
    TConvolutionKernel5x5 column{}, rows{};
    for (int r = 0; r < 5; ++r) {
        column.taps[static_cast<std::size_t>(5 * r + 2)] = 51;
        rows.taps[static_cast<std::size_t>(5 * r + 1)] = r + 1;
        rows.taps[static_cast<std::size_t>(5 * r + 2)] = 49 - 2 * r;
        rows.taps[static_cast<std::size_t>(5 * r + 3)] = r + 1;
    }
    EXPECT_EQ(plan::PlanPacked5x5(column.taps, true, 1, 300, kBodies).route, TRoute::kFewTaps);
    EXPECT_EQ(plan::PlanPacked5x5(rows.taps, true, 1, 300, kBodies).route, TRoute::kRowSumRing);
    TBitmap32 white, result;
    testing::MakeUniform(white, 64, 16, 0xFFFFFFFFu);
    for (const TTarget target : SupportedTargets(TFormKind::kPacked)) {
        const TVariantTable table = VariantTableFor(target);
        for (const TConvolutionKernel5x5& kernel : {column, rows}) {
            table.Convolve5x5ShiftProc(result, white, kernel, 25, 1, 300);
            EXPECT_EQ(result.Pixels()[8 * 64 + 32], 0xFFFFFFFFu) << TargetName(target);
        }
    }
}

}  // namespace
}  // namespace orvane
