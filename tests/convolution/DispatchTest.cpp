#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "TestImages.h"
#include "convolution/Convolve3x3.h"
#include "convolution/Convolve5x5.h"
#include "convolution/Convolve7x7.h"
#include "convolution/Errors.h"
#include "convolution/GaussianBlur.h"
#include "convolution/Sharpen.h"
#include "convolution/Variants.h"
#include "convolution/VariantsTesting.h"
#include "platform/Processor.h"

namespace orvane {
namespace {

TEST(BitScan, HighestAndLowestBit) {
    struct Case {
        std::int32_t value, highest, lowest;
    };
    const Case cases[] = {{0, 0, 0},   {1, 0, 0},  {-1, 31, 0}, {16, 4, 4},
                          {12, 3, 2},  {-4, 31, 2}, {INT_MIN, 31, 31}, {INT_MAX, 30, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(HighestBit(c.value), c.highest) << c.value;
        EXPECT_EQ(LowestBit(c.value), c.lowest) << c.value;
    }
}

TEST(FillWords, LowSixteenBitsInEveryLane) {
    std::uint64_t words = 0;
    FillWords(words, -1);
    EXPECT_EQ(words, ~std::uint64_t{0});
    FillWords(words, 0x12345);
    EXPECT_EQ(words, 0x2345234523452345u);
    FillWords(words, 9);
    EXPECT_EQ(words, 0x0009000900090009u);
}

// Records which slot a dispatcher called and with what shift and bias.
struct Call {
    std::string slot;
    std::int32_t shift = -1;
    std::int32_t bias = 0;
    bool operator==(const Call&) const = default;
};
std::vector<Call> gCalls;

TVariantTable RecordingTable() {
    TVariantTable t;
    t.Convolve3x3UnitProc = [](TBitmap32&, const TBitmap32&, const TConvolutionKernel3x3&,
                               std::int32_t) { gCalls.push_back({"unit3"}); };
    t.Convolve3x3ShiftProc = [](TBitmap32&, const TBitmap32&, const TConvolutionKernel3x3&,
                                std::int32_t, std::int32_t shift, std::int32_t bias) {
        gCalls.push_back({"shift3", shift, bias});
    };
    t.Convolve3x3DivideProc = [](TBitmap32&, const TBitmap32&, const TConvolutionKernel3x3&,
                                 std::int32_t, std::int32_t bias) {
        gCalls.push_back({"divide3", -1, bias});
    };
    t.Convolve5x5UnitProc = [](TBitmap32&, const TBitmap32&, const TConvolutionKernel5x5&,
                               std::int32_t) { gCalls.push_back({"unit5"}); };
    t.Convolve5x5ShiftProc = [](TBitmap32&, const TBitmap32&, const TConvolutionKernel5x5&,
                                std::int32_t, std::int32_t shift, std::int32_t bias) {
        gCalls.push_back({"shift5", shift, bias});
    };
    t.Convolve5x5DivideProc = [](TBitmap32&, const TBitmap32&, const TConvolutionKernel5x5&,
                                 std::int32_t, std::int32_t bias) {
        gCalls.push_back({"divide5", -1, bias});
    };
    return t;
}

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = ActiveConvolutionForm();
        gCalls.clear();
        ReplaceVariantTableForTesting(RecordingTable());
    }
    void TearDown() override { SelectConvolutionVariants(saved_); }
    TBitmap32 source_, destination_;
    ConvolutionForm saved_;
};

TEST_F(Dispatch, DivisorAndBiasPickTheSlotAndShift) {
    struct Case {
        std::int32_t divisor, bias;
        Call expected;
    };
    const Case cases[] = {
        {1, 0, {"unit3"}},
        {1, 5, {"shift3", 0, 5}},
        {0, 0, {"shift3", 0, 0}},
        {0, -7, {"shift3", 0, -7}},
        {2, 0, {"shift3", 1, 0}},
        {16, 0, {"shift3", 4, 0}},
        {1 << 30, 3, {"shift3", 30, 3}},
        {INT_MIN, 0, {"shift3", 31, 0}},
        {12, 0, {"divide3", -1, 0}},
        {9, 4, {"divide3", -1, 4}},
        {-1, 0, {"divide3", -1, 0}},
        {-4, 0, {"divide3", -1, 0}},
        {3, 0, {"divide3", -1, 0}},
    };
    for (const Case& c : cases) {
        gCalls.clear();
        TConvolutionKernel3x3 kernel{};
        kernel.divisor = c.divisor;
        Convolve3x3(destination_, source_, kernel, 9, c.bias);
        TConvolutionKernel5x5 kernel5{};
        kernel5.divisor = c.divisor;
        Convolve5x5(destination_, source_, kernel5, 25, c.bias);
        Call expected5 = c.expected;
        expected5.slot.back() = '5';
        ASSERT_EQ(gCalls.size(), 2u);
        EXPECT_EQ(gCalls[0], c.expected) << "divisor " << c.divisor << " bias " << c.bias;
        EXPECT_EQ(gCalls[1], expected5) << "divisor " << c.divisor << " bias " << c.bias;
    }
}

TEST_F(Dispatch, BenchmarkKernelsAndPresets) {
    Convolve3x3(destination_, source_, Filters3x3[6], 9, 0);
    Convolve3x3(destination_, source_, Filters3x3[7], 9, 0);
    Convolve3x3(destination_, source_, Filters3x3[5], 9, 0);
    ConvolvePreset5x5(destination_, source_, 1, 0);
    ConvolvePreset5x5(destination_, source_, 129, 0);  // only the low seven bits count
    ConvolvePreset5x5(destination_, source_, 4, 0);
    const std::vector<Call> expected = {{"unit3"},         {"unit3"},         {"shift3", 4, 0},
                                        {"shift5", 8, 0}, {"shift5", 8, 0}, {"unit5"}};
    EXPECT_EQ(gCalls, expected);
}

TEST_F(Dispatch, PresetIndexNamingNoPresetIsRefused) {
    for (std::uint8_t index : {7, 100, 127, 135, 255}) {
        EXPECT_THROW(ConvolvePreset5x5(destination_, source_, index, 0), EConvolutionError)
            << int(index);
    }
    EXPECT_TRUE(gCalls.empty());
}

TEST(VariantSelection, EverySlotFilledInBothModes) {
    const ConvolutionForm saved = ActiveConvolutionForm();
    SelectConvolutionVariants({ConvolutionMode::kPlain, LaneTarget::kEmulated});
    const TVariantTable plain = VariantTable;
    EXPECT_EQ(plain.GaussianBlurProc, &GaussianBlurPlain);
    EXPECT_EQ(plain.SharpenProc, &SharpenPlain);
    EXPECT_EQ(plain.ColorDistanceSqProc, &ColorDistanceSqPlain);
    EXPECT_EQ(plain.ColorDistanceAbsProc, &ColorDistanceAbsPlain);
    EXPECT_EQ(plain.Convolve3x3UnitProc, &Convolve3x3UnitPlain);
    EXPECT_EQ(plain.Convolve5x5UnitProc, &Convolve5x5UnitPlain);
    EXPECT_EQ(plain.Convolve3x3ShiftProc, &Convolve3x3ShiftPlain);
    EXPECT_EQ(plain.Convolve5x5ShiftProc, &Convolve5x5ShiftPlain);

    SelectConvolutionVariants({ConvolutionMode::kMMX, SupportedLaneTargets().back()});
    const TVariantTable mmx = VariantTable;
    EXPECT_EQ(mmx.GaussianBlurProc, &GaussianBlurMMX);
    EXPECT_EQ(mmx.SharpenProc, &SharpenMMX);
    EXPECT_EQ(mmx.Convolve3x3UnitProc, &Convolve3x3UnitMMX);
    EXPECT_EQ(mmx.Convolve5x5UnitProc, &Convolve5x5UnitMMX);
    EXPECT_EQ(mmx.Convolve3x3ShiftProc, &Convolve3x3ShiftMMX);
    EXPECT_EQ(mmx.Convolve5x5ShiftProc, &Convolve5x5ShiftMMX);
    const bool integerSSE = ProcessorHasIntegerSSE();
    EXPECT_EQ(mmx.ColorDistanceSqProc, integerSSE ? &ColorDistanceSqMMX : &ColorDistanceSqPlain);
    EXPECT_EQ(mmx.ColorDistanceAbsProc,
              integerSSE ? &ColorDistanceAbsMMX : &ColorDistanceAbsPlain);

    // The divide slots hold the same plain routine in both modes.
    for (const TVariantTable* t : {&plain, &mmx}) {
        EXPECT_EQ(t->Convolve3x3DivideProc, &Convolve3x3Divide);
        EXPECT_EQ(t->Convolve5x5DivideProc, &Convolve5x5Divide);
        EXPECT_EQ(t->Convolve7x7DivideProc, &Convolve7x7Divide);
    }
    EXPECT_EQ(DescribeVariantTable().size(), 11u);
    SelectConvolutionVariants(saved);
}

TEST(VariantSelection, StartUpFollowsTheProcessorTestOrTheForcedForm) {
    const ConvolutionForm form = ActiveConvolutionForm();
    const char* forced = std::getenv("ORVANE_FORM");
    if (forced != nullptr && *forced != '\0') {
        const auto parsed = ParseConvolutionForm(forced);
        ASSERT_TRUE(parsed.has_value()) << "ORVANE_FORM=" << forced << " is not a form here";
        EXPECT_EQ(ConvolutionFormName(form), ConvolutionFormName(*parsed));
    } else {
        EXPECT_EQ(form.mode, ProcessorHasMMX() ? ConvolutionMode::kMMX : ConvolutionMode::kPlain);
        if (form.mode == ConvolutionMode::kMMX) {
            EXPECT_EQ(form.lanes, SupportedLaneTargets().back());
        }
    }
}

TEST(VariantSelection, FormNamesRoundTrip) {
    EXPECT_EQ(ConvolutionFormName(*ParseConvolutionForm("plain")), "plain");
    EXPECT_EQ(ConvolutionFormName(*ParseConvolutionForm("emulated")), "lanes/emulated");
    for (LaneTarget target : SupportedLaneTargets()) {
        const auto form = ParseConvolutionForm(LaneTargetName(target));
        ASSERT_TRUE(form.has_value());
        EXPECT_EQ(form->lanes, target);
    }
    EXPECT_FALSE(ParseConvolutionForm("mmx2000").has_value());
}

}  // namespace
}  // namespace orvane
