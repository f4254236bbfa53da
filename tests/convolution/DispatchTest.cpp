/*
 * Checks how a convolution call finds its routine. The Dispatch tests use a table whose slots only
 * append to gCalls, so the slot, shift and bias chosen for a divisor can be compared without
 * computing pixels. The VariantSelection tests use the real tables and the names of targets and
 * forms; they loop over what the processor supports, so the cases they run differ between
 * machines. gCalls is shared state and has to be empty before calls are counted.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__aarch64__) && defined(__linux__)
#include <sys/prctl.h>
#endif

#include <hwy/targets.h>

#include "TestImages.h"
#include "convolution/Errors.h"
#include "convolution/dispatch/Lanes.h"
#include "convolution/dispatch/Variants.h"
#include "platform/Processor.h"

namespace orvane {
namespace {

TEST(BitScan, HighestAndLowestBit) {
    struct Case {
        std::int32_t value, highest, lowest;
    };
    // The sign bit counts as bit 31: -4 is 0xFFFFFFFC, so its highest bit is 31 and its lowest 2.
    // Zero has no set bit and answers 0 both times, the same as 1 does.
    const Case cases[] = {{0, 0, 0},  {1, 0, 0},   {-1, 31, 0},       {16, 4, 4},
                          {12, 3, 2}, {-4, 31, 2}, {INT_MIN, 31, 31}, {INT_MAX, 30, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(HighestBit(c.value), c.highest) << c.value;
        EXPECT_EQ(LowestBit(c.value), c.lowest) << c.value;
    }
}

TEST(FillWords, LowSixteenBitsInEveryLane) {
    std::uint64_t words = 0;
    FillWords(words, -1);
    EXPECT_EQ(words, ~std::uint64_t{0});
    // The value is cut to its low 16 bits, 0x2345, before it is repeated; the leading 1 must not
    // spill into the next lane.
    FillWords(words, 0x12345);
    EXPECT_EQ(words, 0x2345234523452345u);
    FillWords(words, 9);
    EXPECT_EQ(words, 0x0009000900090009u);
}

// Records which slot a dispatcher called and with what shift and bias.
struct Call {
    std::string slot;
    // -1 stands for a slot that takes no shift, which keeps it apart from a real shift by 0.
    std::int32_t shift = -1;
    std::int32_t bias = 0;
    bool operator==(const Call&) const = default;
};
// Global because the recording lambdas capture nothing. Entries stay in call order.
std::vector<Call> gCalls;

// Fills the 3x3 and 5x5 slots and leaves the others as a new table has them. The unit slots
// receive neither shift nor bias, so their entries keep the defaults of Call.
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
    void SetUp() override { gCalls.clear(); }
    const TVariantTable table_ = RecordingTable();
    // The recording slots ignore both bitmaps, so these can stay as constructed.
    TBitmap32 source_, destination_;
};

TEST_F(Dispatch, DivisorAndBiasPickTheSlotAndShift) {
    struct Case {
        std::int32_t divisor, bias;
        Call expected;
    };
    // Divisor 1 reaches the unit slot only with bias 0, since that slot has no bias parameter;
    // with bias 5 it becomes a shift by 0. Divisor 0 is a shift by 0 too, whatever the bias.
    // INT_MIN has a single set bit and so counts as a power of two, with shift 31, while -1 and -4
    // have several and are divided.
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
        // SetUp runs once for the whole test, not for each case.
        gCalls.clear();
        TConvolutionKernel3x3 kernel{};
        kernel.divisor = c.divisor;
        Convolve3x3(table_, destination_, source_, kernel, 9, c.bias);
        TConvolutionKernel5x5 kernel5{};
        kernel5.divisor = c.divisor;
        Convolve5x5(table_, destination_, source_, kernel5, 25, c.bias);
        Call expected5 = c.expected;
        // The 3x3 and 5x5 slot names differ only in the last character, so one expectation serves
        // both: "shift3" becomes "shift5".
        expected5.slot.back() = '5';
        ASSERT_EQ(gCalls.size(), 2u);
        EXPECT_EQ(gCalls[0], c.expected) << "divisor " << c.divisor << " bias " << c.bias;
        EXPECT_EQ(gCalls[1], expected5) << "divisor " << c.divisor << " bias " << c.bias;
    }
}

TEST_F(Dispatch, BenchmarkKernelsAndPresets) {
    // Kernels 6 and 7 have divisor 1 and go to the unit slot; kernel 5 has 16, a shift by 4.
    // Preset 1 has 256, a shift by 8, and index 129 is the same preset, as 129 & 127 is 1.
    Convolve3x3(table_, destination_, source_, Filters3x3[6], 9, 0);
    Convolve3x3(table_, destination_, source_, Filters3x3[7], 9, 0);
    Convolve3x3(table_, destination_, source_, Filters3x3[5], 9, 0);
    ConvolvePreset5x5(table_, destination_, source_, 1, 0);
    ConvolvePreset5x5(table_, destination_, source_, 129, 0);  // only the low seven bits count
    ConvolvePreset5x5(table_, destination_, source_, 4, 0);
    const std::vector<Call> expected = {{"unit3"},        {"unit3"},        {"shift3", 4, 0},
                                        {"shift5", 8, 0}, {"shift5", 8, 0}, {"unit5"}};
    EXPECT_EQ(gCalls, expected);
}

TEST_F(Dispatch, PresetIndexNamingNoPresetIsRefused) {
    // Seven presets make 7 the first bad index. 135 also comes down to 7 once the high bit is
    // dropped, and 255 to 127.
    for (std::uint8_t index : {7, 100, 127, 135, 255}) {
        EXPECT_THROW(ConvolvePreset5x5(table_, destination_, source_, index, 0), EConvolutionError)
            << int(index);
    }
    // The refusal comes before any slot is called.
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(Dispatch, AnEmptyTableIsRefused) {
    EXPECT_THROW(Convolve3x3(TVariantTable{}, destination_, source_, Filters3x3[6], 9, 0),
                 EConvolutionError);
}

// Every target fills every slot, and a form takes each slot from the half it names.
TEST(VariantSelection, EveryTargetFillsEverySlot) {
    for (const TTarget target : EverySupportedTarget()) {
        const TVariantTable table = VariantTableFor(target);
        for (const TSlot& slot : kSlots) {
            EXPECT_TRUE(slot.filled(table)) << TargetName(target) << " " << slot.name;
        }
    }
}

TEST(VariantSelection, DescriptionsNameTheKindAndWidthOfEachHalf) {
    const std::vector<TTarget> plainWidths = SupportedTargets(TFormKind::kPlain);
    const std::uint8_t widest = plainWidths.back().width;
    // The second field is the width of the packed half, the third that of the plain half. They are
    // set apart where the processor allows, so that a slot taken from the wrong half shows in its
    // width as well as its kind.
    const TConvolutionForm mixed{TFormKind::kPacked, widest, 0};
    for (const TSlotDescription& d : DescribeVariantTable(mixed)) {
        // A divide slot comes from the plain half even when the form is packed.
        const bool divide = d.slot.find("Divide") != std::string_view::npos;
        const TTarget expected = divide ? TTarget{TFormKind::kPlain, 0} : mixed.Packed();
        EXPECT_EQ(d.target, expected) << d.slot;
        EXPECT_EQ(d.routine.ends_with("MMX"), !divide) << d.routine;
    }
    // In a plain form the packed width goes unused: every slot comes from the plain half.
    for (const TSlotDescription& d : DescribeVariantTable({TFormKind::kPlain, widest, 0})) {
        EXPECT_EQ(d.target, (TTarget{TFormKind::kPlain, 0})) << d.slot;
        EXPECT_FALSE(d.routine.ends_with("MMX")) << d.routine;
    }
    EXPECT_EQ(DescribeVariantTable(mixed).size(), 11u);
}

TEST(VariantSelection, StartUpFollowsTheProcessorTestOrTheForcedForm) {
    const TConvolutionForm& form = ProgramForm();
    const char* forced = std::getenv("ORVANE_FORM");
    // An empty ORVANE_FORM counts as unset. Otherwise the processor test decides the kind alone,
    // and both widths are the last supported ones.
    if (forced != nullptr && *forced != '\0') {
        const auto parsed = ParseConvolutionForm(forced);
        ASSERT_TRUE(parsed.has_value()) << "ORVANE_FORM=" << forced << " is not a form here";
        EXPECT_EQ(form, *parsed);
    } else {
        EXPECT_EQ(form.kind, ProcessorHasMMX() ? TFormKind::kPacked : TFormKind::kPlain);
        EXPECT_EQ(form.Plain(), SupportedTargets(TFormKind::kPlain).back());
        EXPECT_EQ(form.Packed(), SupportedTargets(TFormKind::kPacked).back());
    }
}

// The program's width is the one Highway itself would dispatch to, not the widest: on ARM the
// 128-bit SVE2 width beats NEON, which is as wide. Each width reports the size its code
// computes with, which on SVE (but sve_256 and sve2_128) is the processor's own.
TEST(VariantSelection, BestWidthIsHighwaysChoiceAndReportsItsSize) {
    const TTarget best = SupportedTargets(TFormKind::kPlain).back();
    // Width 0 is the one without vectors, so there is no Highway choice to compare with.
    if (best.width == 0) GTEST_SKIP() << "no vector width compiled in or run here";
    // Highway has no chosen target to report until Update has been given the supported set.
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
    EXPECT_EQ(CompiledIndex<HWY_MAX_DYNAMIC_TARGETS + 2>(best.width),
              hwy::GetChosenTarget().GetIndex())
        << TargetName(best);
    for (const TTarget target : SupportedTargets(TFormKind::kPacked)) {
        const int bits = TargetBits(target);
        const std::string name = TargetName(target);
        // The emulated form uses no vectors and reports 0 bits, which would fail the checks below.
        if (target.width == 0) {
            EXPECT_EQ(bits, 0);
            continue;
        }
        EXPECT_GE(bits, 128) << name;
        EXPECT_EQ(bits % 128, 0) << name;
        EXPECT_EQ(bits, TargetBits({TFormKind::kPlain, target.width})) << name;
#if defined(PR_SVE_GET_VL)
        // prctl returns the vector length in bytes with flags in the higher bits; the mask removes
        // the flags and 8 turns bytes into bits, so 32 bytes give 256.
        if (name == "packed/sve" || name == "packed/sve2") {
            EXPECT_EQ(bits, (prctl(PR_SVE_GET_VL) & PR_SVE_VL_LEN_MASK) * 8) << name;
        }
#endif
    }
}

TEST(VariantSelection, FormNames) {
    const std::uint8_t widest = SupportedTargets(TFormKind::kPlain).back().width;
    struct Case {
        const char* text;
        TConvolutionForm form;
    };
    // A bare kind takes the default width for both halves, and a bare "emulated" or "scalar" sets
    // both to 0 in a packed form. A name with a slash sets only the half it names: "plain/scalar"
    // leaves the packed width at its default.
    const Case cases[] = {
        {"plain", {TFormKind::kPlain, widest, widest}},
        {"lanes", {TFormKind::kPacked, widest, widest}},
        {"emulated", {TFormKind::kPacked, 0, 0}},
        {"scalar", {TFormKind::kPacked, 0, 0}},
        {"plain/scalar", {TFormKind::kPlain, widest, 0}},
        {"packed/emulated", {TFormKind::kPacked, 0, widest}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseConvolutionForm(c.text), c.form) << c.text;
    // A packed form is named by both halves because its divide slots run plain code; a plain form
    // needs only one.
    EXPECT_EQ(ConvolutionFormName({TFormKind::kPacked, 0, 0}), "packed/emulated + plain/scalar");
    EXPECT_EQ(ConvolutionFormName({TFormKind::kPlain, widest, 0}), "plain/scalar");
    for (const TTarget target : EverySupportedTarget()) {
        EXPECT_EQ(ParseTarget(TargetName(target)), target);
        const auto form = ParseConvolutionForm(TargetName(target));
        ASSERT_TRUE(form.has_value()) << TargetName(target);
        EXPECT_EQ(target.kind == TFormKind::kPacked ? form->Packed() : form->Plain(), target);
        EXPECT_EQ(form->kind, target.kind);
    }
    // Width 0 is "emulated" in the packed half and "scalar" in the plain half, and the two words
    // cannot be exchanged after a slash. A missing width, an empty text and unknown names are
    // refused as well.
    for (const char* wrong :
         {"mmx2000", "plain/emulated", "packed/scalar", "packed/", "", "avx1024"}) {
        EXPECT_FALSE(ParseConvolutionForm(wrong).has_value()) << wrong;
    }
}

}  // namespace
}  // namespace orvane
