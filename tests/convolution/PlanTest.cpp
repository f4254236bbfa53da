// The scalar plan: the proofs at both sides of their edges, the kernel shapes the bodies are
// compiled for, and the routes the catalogue's kernels take, which the README's speed figures
// rest on. A proof made too strict sends kernels to a slower body with the same bits: only
// these tables notice.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "convolution/Kernels.h"
#include "convolution/dispatch/Routes.h"
#include "convolution/plan/KernelShape.h"
#include "convolution/plan/Plan.h"
#include "convolution/plan/SeparableSums.h"
#include "convolution/plan/SumRange.h"

namespace orvane::plan {
namespace {

struct TRangeCase {
    const char* name;
    std::vector<std::int32_t> taps;
    bool signedWords;  // FitsSignedWords
    bool spansWords;   // SpansWords
    bool unsignedWords;
    bool single;  // FitsSinglePrecision
};

TEST(SumRange, EachProofAtBothSidesOfItsEdge) {
    const std::vector<TRangeCase> cases = {
        {"largest positive tap in signed 16 bits", {128}, true, true, true, true},
        {"one step past it", {129}, false, true, true, true},
        {"largest negative tap", {-128}, true, true, false, true},
        {"one step past it, negative", {-129}, false, true, false, true},
        {"positives add up past 32767", {64, 64, 1}, false, true, true, true},
        {"both signs, each within", {-128, 128}, true, true, false, true},
        {"span of exactly 65535", {257}, false, true, true, true},
        {"span one tap past 65535", {257, 1}, false, false, false, true},
        {"span of 65535 across signs", {-128, 129}, false, true, false, true},
        {"largest below 2^24", {65793}, false, false, false, true},
        {"2^24 reached", {65794}, false, false, false, false},
        {"2^24 reached below zero", {-65794}, false, false, false, false},
    };
    for (const TRangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TSumRange range = SumRangeOf(c.taps);
        EXPECT_EQ(FitsSignedWords(range), c.signedWords);
        EXPECT_EQ(SpansWords(range), c.spansWords);
        EXPECT_EQ(FitsUnsignedWords(range), c.unsignedWords);
        EXPECT_EQ(FitsSinglePrecision(range), c.single);
    }
}

TEST(SumRange, TheLanesSeeTheLowSixteenBitsOfEachTap) {
    const std::vector<std::int32_t> taps = {65536 + 3, -65536 - 2, 0x7FFF0000};
    EXPECT_EQ(LaneSumRangeOf(taps), (TSumRange{-510, 765}));
    EXPECT_EQ(SumRangeOf(taps).high, 255LL * (65539 + 0x7FFF0000LL));
}

TEST(KernelShape, RowsClassesSymmetryAndSeparability) {
    // The Laplacian: rows 0 and 4 alike, 1 and 3 alike; mirrored, not separable, four zeros.
    const TRowShape<2> laplace = RowShapeOf<2>(Filters5x5[4].taps);
    EXPECT_EQ(laplace.classCount, 3);
    EXPECT_EQ(laplace.rowClass[4], laplace.rowClass[0]);
    EXPECT_EQ(laplace.rowClass[3], laplace.rowClass[1]);
    EXPECT_TRUE(laplace.mirrored);
    EXPECT_FALSE(laplace.separable);
    EXPECT_EQ(laplace.nonzero, 21);
    // Its middle row is twice the second less the first: formed from them. A centre one off
    // keeps the tap kinds, but not the body.
    EXPECT_EQ(DerivedClassOf<2>(laplace), (TDerivedClass{true, 2, 0, 1, 2}));
    EXPECT_EQ(PresetShapeIndex(PresetShapeOf(laplace)), 0);
    std::array<std::int32_t, 25> offCentre = Filters5x5[4].taps;
    offCentre[12] = 21;
    EXPECT_FALSE(DerivedClassOf<2>(RowShapeOf<2>(offCentre)).present);
    EXPECT_EQ(Describe(PlanPacked5x5(offCentre, false, 0, 0, BodiesFor(HWY_AVX2))),
              "row-sum-ring mirrored; as-is");
    // The 5x5 blur preset: separable, each row a multiple of the first, whose outer taps of 1
    // the ring adds; a base of 2 3 4 3 2 has them multiplied.
    const TRowShape<2> blur = RowShapeOf<2>(Filters5x5[1].taps);
    EXPECT_TRUE(blur.separable);
    EXPECT_TRUE(blur.mirrored);
    EXPECT_TRUE(PlanPacked5x5(Filters5x5[1].taps, true, 8, 0, BodiesFor(HWY_AVX2)).outerOnes);
    std::array<std::int32_t, 25> outerTwos{};
    for (std::size_t i = 0; i < 25; ++i) {
        constexpr std::int32_t kColumn[5] = {2, 3, 4, 3, 2};
        outerTwos[i] = kColumn[i / 5] * kColumn[i % 5];
    }
    EXPECT_EQ(Describe(PlanPacked5x5(outerTwos, true, 8, 0, BodiesFor(HWY_AVX2))),
              "row-sum-ring mirrored separable high-products; shift-rows=8 bias=0");
    // A lone tap off the centre: not mirrored, one class of zeros among its rows.
    std::array<std::int32_t, 25> corner{};
    corner[0] = 3;
    const TRowShape<2> lone = RowShapeOf<2>(corner);
    EXPECT_FALSE(lone.mirrored);
    EXPECT_EQ(lone.nonzero, 1);
    EXPECT_TRUE(lone.zeroClass[lone.rowClass[4]]);
    EXPECT_FALSE(lone.zeroClass[lone.rowClass[0]]);
    // The few-taps bodies' list: the taps other than 0 in row-major order, their rows and columns
    // from the centre, each kernel row's last marked; none where the low 16 bits are all 0.
    const TSparseTaps<2> diagonal = SparseTapsOf(RowShapeOf<2>(Filters5x5[6].taps));
    EXPECT_EQ(diagonal.count, 3);
    EXPECT_EQ((std::vector<int>(diagonal.tap, diagonal.tap + 3)), (std::vector<int>{-1, -2, 4}));
    EXPECT_EQ((std::vector<int>(diagonal.column, diagonal.column + 3)),
              (std::vector<int>{-2, -1, 0}));
    EXPECT_EQ((std::vector<int>(diagonal.row, diagonal.row + 3)), (std::vector<int>{0, 1, 2}));
    const TSparseTaps<2> eight = SparseTapsOf(RowShapeOf<2>(std::array<std::int32_t, 25>{
        1, 0, -1, 0, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 0, 0, 0, 0, 5, -1, 0, 0, 1, 0}));
    EXPECT_EQ(eight.count, 8);
    EXPECT_EQ((std::vector<bool>(eight.endsRow, eight.endsRow + 8)),
              (std::vector<bool>{false, true, false, true, true, true, false, true}));
    std::array<std::int32_t, 25> high{};
    high[12] = 65536;
    EXPECT_EQ(SparseTapsOf(RowShapeOf<2>(high)).count, 0);

    const TSeparable3x3 gaussian = Separable3x3Of(Filters3x3[5].taps);
    EXPECT_TRUE(gaussian.separable);
    EXPECT_TRUE(OuterTapsAreOne(gaussian));
    EXPECT_FALSE(Separable3x3Of(Filters3x3[6].taps).separable);
    // A box around a centre: its neighbours' value and the centre's weight (modulo 2^16); a
    // different corner, or neighbours of 0, are no box.
    const TBoxAndCentre meanRemoval = BoxAndCentreOf(Filters3x3[6].taps);
    EXPECT_TRUE(meanRemoval.box);
    EXPECT_EQ(meanRemoval.neighbour, -1);
    EXPECT_EQ(meanRemoval.centreWeight, 10);
    EXPECT_EQ(BoxAndCentreOf({2, 2, 2, 2, 0, 2, 2, 2, 65538}).centreWeight, -2);
    EXPECT_EQ(BoxAndCentreOf({-1, -1, -1, -1, 32767, -1, -1, -1, -1}).centreWeight, -32768);
    EXPECT_FALSE(BoxAndCentreOf(Filters3x3[7].taps).box);
    EXPECT_FALSE(BoxAndCentreOf({-1, -1, -1, -1, 9, -1, -1, -1, 2}).box);
    EXPECT_FALSE(BoxAndCentreOf({0, 0, 0, 0, 5, 0, 0, 0, 0}).box);
    // A cross: the corners 0, the edges one value; a corner or an edge off, and edges of 0, are
    // none.
    const TCrossAndCentre hp1 = CrossAndCentreOf(Filters3x3[7].taps);
    EXPECT_TRUE(hp1.cross);
    EXPECT_EQ(hp1.edge, -1);
    EXPECT_EQ(hp1.centre, 5);
    EXPECT_TRUE(CrossAndCentreOf({65536, 2, 0, 2, 7, 2, 0, 65538, 0}).cross);
    EXPECT_FALSE(CrossAndCentreOf({0, 2, 0, 2, 7, 2, 0, 2, 1}).cross);
    EXPECT_FALSE(CrossAndCentreOf({0, 2, 0, 2, 7, 2, 0, 3, 0}).cross);
    EXPECT_FALSE(CrossAndCentreOf({0, 0, 0, 0, 7, 0, 0, 0, 0}).cross);
    // Taps equal in their low 16 bits are equal to the lanes.
    EXPECT_EQ(ArrangementOf({0, 65536, 0, 0, 65537, 0, 0, 0, 0}),
              ArrangementOf({0, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_TRUE(IsIdentity({0, 0, 0, 0, 65537, 0, 0, 0, 0}));
}

// Rows in proportion less a centre weight: the decomposition with the fewest steps, a base of
// more negative taps than positive negated, its weights modulo 2^16, and none where no centre
// weight leaves the rest of rank one.
TEST(KernelShape, RowsAndCentreDecomposeKernelsOfRankOneAroundTheCentre) {
    struct TCase {
        const char* name;
        std::array<std::int32_t, 9> taps;
        bool rows;
        std::array<std::int16_t, 3> base, factor;
        std::int16_t centre;
    };
    const TCase cases[] = {
        {"compass, -1 1 1 down each row", Filters3x3[19].taps, true, {-1, 1, 1}, {1, 1, 1}, -3},
        {"compass, rows -1, 1, 1: a base of more taps below 0 negated, and the factors",
         Filters3x3[21].taps,
         true,
         {1, 1, 1},
         {-1, 1, 1},
         -3},
        {"1 -2 1 by 1 -2 1 around 1", Filters3x3[8].taps, true, {1, -2, 1}, {1, -2, 1}, 1},
        {"corners around 4", Filters3x3[16].taps, true, {1, 0, 1}, {-1, 0, -1}, 4},
        {"Sobel: separable, no centre weight", Filters3x3[35].taps, true, {1, 2, 1}, {1, 0, -1}, 0},
        {"one column: the kernel itself rather than a weight that multiplies",
         Filters3x3[17].taps,
         true,
         {0, 1, 0},
         {-1, 2, -1},
         0},
        {"one row 2 3 2: 1 0 1 times 2 and a centre weight, fewer steps than the row itself",
         {0, 0, 0, 2, 3, 2, 0, 0, 0},
         true,
         {1, 0, 1},
         {0, 2, 0},
         3},
        {"the centre's weight modulo 2^16",
         {1, 1, 1, 1, 32767, 1, 1, 1, 1},
         true,
         {1, 1, 1},
         {1, 1, 1},
         32766},
        {"taps as the lanes see them",
         {65535, 0, 1, 65535, 1, 1, -65537, 0, 1},
         true,
         {-1, 0, 1},
         {1, 1, 1},
         1},
        {"diagonal compass: rank two", Filters3x3[20].taps, false, {}, {}, 0},
        {"a corner whose ratio is no whole number", {2, 1, 0, 1, 5, 0, 0, 0, 0}, false, {}, {}, 0},
        {"a cross", Filters3x3[7].taps, false, {}, {}, 0},
    };
    for (const TCase& c : cases) {
        const TRowsAndCentre rows = RowsAndCentreOf(c.taps);
        EXPECT_EQ(rows.rows, c.rows) << c.name;
        if (!c.rows) continue;
        EXPECT_EQ(rows.base, c.base) << c.name;
        EXPECT_EQ(rows.factor, c.factor) << c.name;
        EXPECT_EQ(rows.centre, c.centre) << c.name;
    }
    // Each shape the catalogue compiles a body for lists only kernels no earlier body takes.
    EXPECT_EQ(ExactShapeOf(Filters3x3[6].taps), TExactShape3x3::kBoxAndCentre);
    EXPECT_EQ(ExactShapeOf(Filters3x3[7].taps), TExactShape3x3::kCrossAndCentre);
    EXPECT_EQ(ExactShapeOf(Filters3x3[15].taps), TExactShape3x3::kSeparable);
    EXPECT_EQ(ExactShapeOf(Filters3x3[38].taps), TExactShape3x3::kRowsAndCentre);
    EXPECT_EQ(ExactShapeOf(Filters3x3[20].taps), TExactShape3x3::kArranged);
    EXPECT_LT(CatalogueArrangementIndex(ArrangementOf(Filters3x3[6].taps)), 0);
    EXPECT_GE(CatalogueArrangementIndex(ArrangementOf(Filters3x3[20].taps)), 0);
}

TEST(KernelShape, ByteDifferencesAndTheirPlaces) {
    struct TCase {
        const char* name;
        std::array<std::int32_t, 9> taps;
        TByteDifference difference;
    };
    const std::vector<TCase> cases = {
        {"centre less north", Filters3x3[10].taps, {true, 0, 0, 0, -1}},
        {"centre less north-west", Filters3x3[12].taps, {true, 0, 0, -1, -1}},
        {"south-east less centre, by the low 16 bits",
         {0, 0, 0, 0, 65535, 0, 0, 0, 65537},
         {true, 1, 1, 0, 0}},
        {"two taps of 1", {0, 1, 0, 0, 1, 0, 0, -1, 0}, {}},
        {"two taps of -1", {0, -1, 0, 0, 1, 0, 0, -1, 0}, {}},
        {"a tap of 2", {0, -1, 0, 0, 2, 0, 0, 0, 0}, {}},
        {"a tap of 1 alone", Filters3x3[0].taps, {}},
    };
    for (const TCase& c : cases) EXPECT_EQ(ByteDifferenceOf(c.taps), c.difference) << c.name;
}

TEST(KernelShape, SeparableSumsAtTheEdgesOfTheirProof) {
    // Rows 1, 2, ... 7 times one column row (taps coprime, so the base is that row): the row
    // sums fit 16 bits, then the base's sum times 255 does not.
    std::array<std::int32_t, 49> taps{};
    const auto fill = [&](std::int32_t second) {
        for (int r = 0; r < 7; ++r) {
            taps[static_cast<std::size_t>(7 * r)] = r + 1;
            taps[static_cast<std::size_t>(7 * r + 1)] = (r + 1) * second;
        }
    };
    fill(256);  // (1 + 256) x 255 = 65535
    ASSERT_TRUE(SeparableSumsOf<7>(taps).has_value());
    EXPECT_EQ(SeparableSumsOf<7>(taps)->preShift, 5);  // 28 x 65535 >> 5 fits 16 bits
    fill(257);
    EXPECT_FALSE(SeparableSumsOf<7>(taps).has_value());
    fill(256);
    taps[3] = -1;
    EXPECT_FALSE(SeparableSumsOf<7>(taps).has_value());
}

constexpr TWidthBodies kShaped = BodiesFor(HWY_AVX2);
constexpr TWidthBodies kPlainVectors{true, false, false};

bool ExactRoute(TRoute route) {
    return route == TRoute::kCopy || route == TRoute::kByteDifference ||
           route == TRoute::kSeparable || route == TRoute::kArrangement ||
           route == TRoute::kBoxAndCentre || route == TRoute::kCrossAndCentre ||
           route == TRoute::kRowsAndCentre || route == TRoute::kBlur121 ||
           route == TRoute::kEveryTapExact || route == TRoute::kFewTaps ||
           route == TRoute::kRowSumRing;
}

// The README's promise: every divisor-1 and power-of-two catalogue kernel takes a proven-exact
// 16-bit route in the packed forms on every width, and on the widths with shaped bodies a body
// compiled for its shape; the general divisors take the reciprocal.
TEST(Routes, EveryCatalogueKernelTakesAFastRouteOnThePackedWidths) {
    for (std::size_t i = 0; i < Filters3x3.size(); ++i) {
        const TConvolutionKernel3x3& kernel = Filters3x3[i];
        SCOPED_TRACE(std::string(FilterNames3x3[i]));
        const TDivisorClass divisor = ClassifyDivisor(kernel.divisor, 0);
        if (divisor.slot == TDivisorSlot::kDivide) {
            const TPlainCall call{TPlainSlot::kDivide, 0, kernel.divisor, 0};
            EXPECT_EQ(PlanPlain(kernel.taps, call, kPlainVectors).route, TRoute::kWordSumsDivided);
            continue;
        }
        const bool shift = divisor.slot == TDivisorSlot::kShift;
        for (const TWidthBodies bodies : {kShaped, kPlainVectors}) {
            const TPlan plan = PlanPacked3x3(kernel.taps, shift, divisor.shift, 0, bodies);
            EXPECT_TRUE(ExactRoute(plan.route)) << Describe(plan);
            if (bodies.arrangements) {
                EXPECT_NE(plan.route, TRoute::kEveryTapExact);
            }
            // The plain forms sum them in 16 bits too (the packed bodies where a negative sum
            // needs no logical shift of its 32 bits).
            const TPlainCall call{shift ? TPlainSlot::kShift : TPlainSlot::kUnit, divisor.shift, 1,
                                  0};
            const TRoute plain = PlanPlain(kernel.taps, call, bodies).route;
            EXPECT_TRUE(ExactRoute(plain) || plain == TRoute::kWordSums ||
                        plain == TRoute::kWordSumsWidened);
        }
    }
    for (std::size_t i = 0; i < Filters5x5.size(); ++i) {
        SCOPED_TRACE("5x5 preset " + std::to_string(i));
        const TConvolutionKernel5x5& kernel = Filters5x5[i];
        const TDivisorClass divisor = ClassifyDivisor(kernel.divisor, 0);
        ASSERT_NE(divisor.slot, TDivisorSlot::kDivide);
        const TPlan plan = PlanPacked5x5(kernel.taps, divisor.slot == TDivisorSlot::kShift,
                                         divisor.shift, 0, kShaped);
        EXPECT_TRUE(plan.route == TRoute::kFewTaps || plan.route == TRoute::kRowSumRing ||
                    plan.route == TRoute::kBoxAndCentre)
            << Describe(plan);
    }
}

// A 7x7 kernel of row r's factor times column c's tap.
std::array<std::int32_t, 49> Separable7x7(const std::array<std::int32_t, 7>& rows,
                                          const std::array<std::int32_t, 7>& columns) {
    std::array<std::int32_t, 49> taps{};
    for (std::size_t i = 0; i < taps.size(); ++i) taps[i] = rows[i / 7] * columns[i % 7];
    return taps;
}

// The routes of the benchmark's own calls, written out.
TEST(Routes, TheBenchmarkCallsAsPrinted) {
    constexpr std::array<std::int32_t, 7> kBinomial{1, 6, 15, 20, 15, 6, 1};
    constexpr std::array<std::int32_t, 7> kRowsNotMirrored{1, 6, 15, 20, 15, 6, 2};
    constexpr TPlainCall kDivide4096{TPlainSlot::kDivide, 0, 4096, 0};
    struct TCase {
        const char* call;
        TPlan plan;
        std::string printed;
    };
    const std::vector<TCase> cases = {
        {"mean removal, unit", PlanPacked3x3(Filters3x3[6].taps, false, 0, 0, kShaped),
         "box-and-centre neighbours-subtract; as-is"},
        {"Gaussian, shift 4", PlanPacked3x3(Filters3x3[5].taps, true, 4, 0, kShaped),
         "blur-121; shift=4 bias=0"},
        {"Gaussian, shift 4, bias 1", PlanPacked3x3(Filters3x3[5].taps, true, 4, 1, kShaped),
         "separable outer-ones; shift=4 bias=1"},
        {"Gaussian, shift 3", PlanPacked3x3(Filters3x3[5].taps, true, 3, 0, kShaped),
         "separable outer-ones; shift=3 bias=0"},
        {"HP1, unit", PlanPacked3x3(Filters3x3[7].taps, false, 0, 0, kShaped),
         "cross-and-centre neighbours-subtract; as-is"},
        {"compass, unit", PlanPacked3x3(Filters3x3[19].taps, false, 0, 0, kShaped),
         "rows-and-centre pattern=" +
             std::to_string(CatalogueRowsPatternIndex(RowsPatternKey(Filters3x3[19].taps))) +
             "; as-is"},
        {"compass, unit, no shaped bodies",
         PlanPacked3x3(Filters3x3[19].taps, false, 0, 0, kPlainVectors), "every-tap-exact; as-is"},
        {"5x5 blur, shift", PlanPacked5x5(Filters5x5[1].taps, true, 8, 0, kShaped),
         "row-sum-ring mirrored separable high-products outer-ones; shift-rows=8 bias=0"},
        {"5x5 Laplacian, unit", PlanPacked5x5(Filters5x5[4].taps, false, 0, 0, kShaped),
         "row-sum-ring mirrored preset-shape=0; as-is"},
        {"5x5 mean removal, unit, AVX-512",
         PlanPacked5x5(Filters5x5[5].taps, false, 0, 0, BodiesFor(HWY_AVX3)),
         "box-and-centre neighbours-subtract; as-is"},
        {"5x5 mean removal, unit, AVX2", PlanPacked5x5(Filters5x5[5].taps, false, 0, 0, kShaped),
         "row-sum-ring mirrored preset-shape=1; as-is"},
        {"5x5 Laplacian, unit, no shaped bodies",
         PlanPacked5x5(Filters5x5[4].taps, false, 0, 0, kPlainVectors),
         "row-sum-ring mirrored; as-is"},
        {"identity, unit", PlanPacked3x3(Filters3x3[0].taps, false, 0, 0, kShaped), "copy; as-is"},
        {"north difference, unit", PlanPacked3x3(Filters3x3[10].taps, false, 0, 0, kShaped),
         "byte-difference; as-is"},
        {"no vectors", PlanPacked3x3(Filters3x3[6].taps, false, 0, 0, {}), "emulation; as-is"},
        {"plain mean removal, divide 9",
         PlanPlain(Filters3x3[1].taps, {TPlainSlot::kDivide, 0, 9, 0}, kShaped),
         "word-sums-divided; reciprocal=7282>>16 bias=0"},
        {"plain shift 16 of a non-negative kernel",
         PlanPlain(Filters3x3[1].taps, {TPlainSlot::kShift, 16, 1, 7}, kShaped),
         "fill-bias; shift=16 bias=7"},
        // 64 x 64 x 255 >> 4 fits 16 bits, 65 x 64 x 255 needs a pre-shift of 5; the outer
        // ones need the rows mirrored as well.
        {"plain 7x7 binomial, divide 4096",
         PlanPlain(Separable7x7(kBinomial, kBinomial), kDivide4096, kShaped),
         "separable-words outer-ones pre-shift=4; shift=12 bias=0"},
        {"plain 7x7, rows not mirrored, divide 4096",
         PlanPlain(Separable7x7(kRowsNotMirrored, kBinomial), kDivide4096, kShaped),
         "separable-words pre-shift=5; shift=12 bias=0"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Describe(c.plan), c.printed) << c.call;
}

// Where a route's proof just fails, the plan goes to the route that needs less.
TEST(Routes, OneStepPastEachProofFallsBack) {
    std::array<std::int32_t, 9> taps{};
    taps[4] = 128;  // 255 x 128 = 32640
    EXPECT_EQ(PlanPacked3x3(taps, false, 0, 0, kShaped).route, TRoute::kEveryTapExact);
    taps[4] = 129;
    EXPECT_EQ(PlanPacked3x3(taps, false, 0, 0, kShaped).route, TRoute::kLaneSteps);

    // The 5x5 shift form asks each row alone: five rows of 128 at the centre are exact though
    // their total is not; a row of 129 is not.
    std::array<std::int32_t, 25> column{};
    for (int r = 0; r < 5; ++r) column[static_cast<std::size_t>(5 * r + 2)] = 128;
    EXPECT_EQ(PlanPacked5x5(column, true, 1, 0, kShaped).route, TRoute::kFewTaps);
    EXPECT_EQ(PlanPacked5x5(column, false, 0, 0, kShaped).route, TRoute::kLaneSteps);
    column[2] = 129;
    EXPECT_EQ(PlanPacked5x5(column, true, 1, 0, kShaped).route, TRoute::kLaneSteps);

    // Plain word sums: a bias within 16 bits, and one past.
    std::array<std::int32_t, 9> plain{};
    plain[4] = 2;
    EXPECT_NE(PlanPlain(plain, {TPlainSlot::kShift, 1, 1, 32767}, kShaped).route,
              TRoute::kWordSumsWidened);
    EXPECT_EQ(PlanPlain(plain, {TPlainSlot::kShift, 1, 1, 32768}, kShaped).route,
              TRoute::kWordSumsWidened);
    // Divide: sums below 2^24 in single precision, beyond them the scalar code.
    std::array<std::int32_t, 9> wide{};
    wide[4] = 65793;
    EXPECT_EQ(PlanPlain(wide, {TPlainSlot::kDivide, 0, 3, 0}, kShaped).route, TRoute::kWideSums);
    wide[4] = 65794;
    EXPECT_EQ(PlanPlain(wide, {TPlainSlot::kDivide, 0, 3, 0}, kShaped).route, TRoute::kScalar);
}

// The output streams past the caches on the ring alone, once it outgrows the cache, and only
// where every row starts alike within a vector.
TEST(Routes, TheRingStreamsOutputsLargerThanTheCacheWhoseRowsAlign) {
    struct TCase {
        const char* name;
        TRoute route;
        TOutputLayout layout;
        bool streams;
    };
    constexpr std::size_t kMiB = 1 << 20;
    const TCase cases[] = {
        {"3840 x 2160 against 16 MiB", TRoute::kRowSumRing, {33177600, 15360, 32, 16 * kMiB}, true},
        {"2560 x 1600 against 16 MiB",
         TRoute::kRowSumRing,
         {16384000, 10240, 32, 16 * kMiB},
         false},
        {"one byte past the cache", TRoute::kRowSumRing, {kMiB + 64, 64, 64, kMiB}, true},
        {"exactly the cache", TRoute::kRowSumRing, {kMiB, 64, 64, kMiB}, false},
        {"rows a pixel past a vector",
         TRoute::kRowSumRing,
         {33177600 + 2160 * 4, 15364, 32, kMiB},
         false},
        {"rows of whole 16-byte vectors, 64-byte vectors",
         TRoute::kRowSumRing,
         {33177600, 15376, 64, kMiB},
         false},
        {"cache unknown", TRoute::kRowSumRing, {33177600, 15360, 32, 0}, false},
        {"another route", TRoute::kBoxAndCentre, {33177600, 15360, 32, kMiB}, false},
    };
    for (const TCase& c : cases) EXPECT_EQ(StreamsOutput(c.route, c.layout), c.streams) << c.name;

    TPlan plan = PlanPacked5x5(Filters5x5[4].taps, false, 0, 0, kShaped);
    plan.streamed = true;
    EXPECT_EQ(Describe(plan), "row-sum-ring mirrored preset-shape=0 streamed; as-is");
}

// A preset shape's ring walks whole rows in groups on the widths that join side columns, once
// the source and the output together outgrow half the cache; streamed stores are then the
// chunks' alone.
TEST(Routes, ThePresetRingsWalkRowGroupsWhereSourceAndOutputOutgrowTheCache) {
    struct TCase {
        const char* name;
        TWidthBodies bodies;
        std::size_t kernel;
        TOutputLayout layout;
        bool grouped, streamed;
    };
    constexpr std::size_t kMiB = 1 << 20;
    constexpr TWidthBodies kAvx512 = BodiesFor(HWY_AVX3);
    constexpr TOutputLayout k3840{33177600, 15360, 64, 16 * kMiB};
    const TCase cases[] = {
        {"photograph", kAvx512, 4, {16384000, 10240, 64, 32 * kMiB}, true, false},
        {"3840 x 2160", kAvx512, 4, k3840, true, false},
        {"1920 x 1080", kAvx512, 4, {8294400, 7680, 64, 32 * kMiB}, false, false},
        {"both exactly half the cache", kAvx512, 4, {kMiB / 4, 64, 64, kMiB}, false, false},
        {"both a pixel past half the cache", kAvx512, 4, {kMiB / 4 + 4, 68, 64, kMiB}, true, false},
        {"cache unknown", kAvx512, 4, {33177600, 15360, 64, 0}, false, false},
        {"the mean removal, AVX2's ring", kShaped, 5, k3840, false, true},
        {"AVX2", kShaped, 4, k3840, false, true},
        {"a shape without a body of its own", kAvx512, 7, k3840, false, true},
    };
    for (const TCase& c : cases) {
        // 7: the Laplacian with one tap off its shape.
        std::array<std::int32_t, 25> taps = Filters5x5[c.kernel == 7 ? 4 : c.kernel].taps;
        if (c.kernel == 7) taps[1] = -2;
        const TPlan plan =
            WithLayout(PlanPacked5x5(taps, false, 0, 0, c.bodies), c.bodies, c.layout);
        EXPECT_EQ(plan.route, TRoute::kRowSumRing) << c.name;
        EXPECT_EQ(plan.grouped, c.grouped) << c.name;
        EXPECT_EQ(plan.streamed, c.streamed) << c.name;
        EXPECT_EQ(GroupsRows(plan, c.bodies, c.layout), c.grouped) << c.name;
    }
    TPlan plan = PlanPacked5x5(Filters5x5[4].taps, false, 0, 0, kAvx512);
    plan.grouped = true;
    EXPECT_EQ(Describe(plan), "row-sum-ring mirrored preset-shape=0 grouped; as-is");
}

TEST(Routes, ACallThroughTheProgramsFormNamesItsSlotAndTarget) {
    const TConvolutionForm form{TFormKind::kPacked, 0, 0};
    const TCallRoute route = RouteOfConvolve3x3(form, Filters3x3[5], 0);
    EXPECT_EQ(route.slot, "Convolve3x3ShiftProc");
    EXPECT_EQ(route.target, (TTarget{TFormKind::kPacked, 0}));
    EXPECT_EQ(route.plan.route, TRoute::kEmulation);
    EXPECT_EQ(RouteOfConvolve3x3(form, Filters3x3[1], 0).slot, "Convolve3x3DivideProc");
    EXPECT_EQ(RouteOfConvolve3x3(form, Filters3x3[1], 0).plan.route, TRoute::kScalar);
    // The widest width this processor runs: an image narrower than a vector goes without.
    const TTarget best = SupportedTargets(TFormKind::kPacked).back();
    if (best.width == 0) GTEST_SKIP() << "no vector width here";
    const TConvolutionForm wide{TFormKind::kPacked, best.width, best.width};
    EXPECT_TRUE(ExactRoute(RouteOfConvolve3x3(wide, Filters3x3[6], 0).plan.route));
    EXPECT_EQ(RouteOfConvolve3x3(wide, Filters3x3[6], 0, 3).plan.route, TRoute::kEmulation);
}

}  // namespace
}  // namespace orvane::plan
