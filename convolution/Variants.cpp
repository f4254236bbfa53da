/*
 * Chooses, from the processor and an optional environment variable, which routine serves each
 * image operation, and sends convolution calls to the chosen routines. A selection settles the
 * form first, then the lane routines, the plain vector routines and finally the slot table, all
 * kept in file-level globals. A static initialiser makes the first selection while the program
 * loads; a later forced one overwrites the same globals. Convolution calls read the table each
 * time and pick a slot from the kernel's divisor and the bias.
 */
#include "convolution/Variants.h"

#include <hwy/targets.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "convolution/Convolve3x3.h"
#include "convolution/Convolve5x5.h"
#include "convolution/Convolve7x7.h"
#include "convolution/Errors.h"
#include "convolution/GaussianBlur.h"
#include "convolution/PlainVectors.h"
#include "convolution/Sharpen.h"
#include "convolution/VariantsTesting.h"
#include "platform/Processor.h"

namespace orvane {

namespace {

// Selection state, written together by SelectConvolutionVariants(form). There is no locking, so a
// new selection must not overlap a running routine.
TVariantTable gTable;
TLaneRoutines gLanes;
TPlainVectors gPlainVectors;
ConvolutionForm gForm;

// Rows run from narrowest to widest, and SupportedLaneTargets keeps that order, so its last
// element is the widest usable width. A new row must respect this. A hwyTarget of 0 marks the row
// that needs no processor test.
constexpr struct {
    LaneTarget target;
    std::string_view name;
    int bits;
    std::int64_t hwyTarget;
} kLaneTargets[] = {
    {LaneTarget::kEmulated, "emulated", 64, 0},
    {LaneTarget::kSSSE3, "ssse3", 128, HWY_SSSE3},
    {LaneTarget::kSSE4, "sse4", 128, HWY_SSE4},
    {LaneTarget::kAVX2, "avx2", 256, HWY_AVX2},
    {LaneTarget::kAVX512, "avx512", 512, HWY_AVX3},
};

template <class Proc>
void Fill(Proc& slot, Proc fallback) {
    // Keeps a routine that is already there, so vector bodies have to be added before the
    // fallbacks.
    if (slot == nullptr) slot = fallback;
}

}  // namespace

// A read-only view of the same object, not a copy: later selections show through it without
// rebinding.
const TVariantTable& VariantTable = gTable;

std::string_view LaneTargetName(LaneTarget target) noexcept {
    for (const auto& entry : kLaneTargets) {
        if (entry.target == target) return entry.name;
    }
    return "unknown";
}

int LaneTargetBits(LaneTarget target) noexcept {
    for (const auto& entry : kLaneTargets) {
        if (entry.target == target) return entry.bits;
    }
    return 0;
}

std::optional<LaneTarget> ParseLaneTarget(std::string_view name) noexcept {
    for (const auto& entry : kLaneTargets) {
        // The match is exact and case-sensitive. It tells only that the name is known, not that
        // the processor can run it.
        if (entry.name == name) return entry.target;
    }
    return std::nullopt;
}

// The emulated width is put in unconditionally, so the list is never empty and callers may use
// back() unchecked.
std::vector<LaneTarget> SupportedLaneTargets() {
    std::vector<LaneTarget> targets{LaneTarget::kEmulated};
    const std::int64_t supported = hwy::SupportedTargets();
    for (const auto& entry : kLaneTargets) {
        // The emulated row is skipped here because it is already in the list; the others need
        // their bit in the processor's mask.
        if (entry.hwyTarget == 0 || (supported & entry.hwyTarget) == 0) continue;
        TLaneRoutines compiled;
        AddConvolve3x3Lanes(entry.target, compiled);
        // Processor support is not enough: the width must also be compiled in. The 3x3 unit
        // routine stands for the whole width in this probe; LaneRoutinesFor fills other gaps one
        // by one.
        if (compiled.convolve3x3Unit != nullptr) targets.push_back(entry.target);
    }
    return targets;
}

// Starts from empty slots, lets the requested width add its bodies, then gives each slot still
// empty its emulation. A width that lacks one body therefore mixes vector and emulated routines
// instead of leaving a null pointer.
TLaneRoutines LaneRoutinesFor(LaneTarget target) {
    TLaneRoutines routines;
    if (target != LaneTarget::kEmulated) {
        AddConvolve3x3Lanes(target, routines);
        AddConvolve5x5Lanes(target, routines);
        AddGaussianBlurLanes(target, routines);
        AddSharpenLanes(target, routines);
    }
    Fill(routines.convolve3x3Unit, &Convolve3x3UnitLaneEmulation);
    Fill(routines.convolve3x3Shift, &Convolve3x3ShiftLaneEmulation);
    Fill(routines.convolve5x5Unit, &Convolve5x5UnitLaneEmulation);
    Fill(routines.convolve5x5Shift, &Convolve5x5ShiftLaneEmulation);
    Fill(routines.gaussianBlur, &GaussianBlurLaneEmulation);
    Fill(routines.sharpen, &SharpenLaneEmulation);
    return routines;
}

const TLaneRoutines& ActiveLaneRoutines() noexcept { return gLanes; }
const TPlainVectors& ActivePlainVectors() noexcept { return gPlainVectors; }
LaneTarget ActiveLaneTarget() noexcept { return gForm.lanes; }

std::optional<ConvolutionForm> ParseConvolutionForm(std::string_view text) {
    // Answered before the processor is queried, since plain mode needs no particular lane width.
    if (text == "plain") return ConvolutionForm{ConvolutionMode::kPlain, LaneTarget::kEmulated};
    const std::vector<LaneTarget> supported = SupportedLaneTargets();
    if (text == "lanes") return ConvolutionForm{ConvolutionMode::kMMX, supported.back()};
    const std::optional<LaneTarget> target = ParseLaneTarget(text);
    // A known name is still refused when its width is not supported: "avx512" on a machine that
    // stops at AVX2 gives nullopt, not a narrower width.
    if (!target || std::find(supported.begin(), supported.end(), *target) == supported.end()) {
        return std::nullopt;
    }
    return ConvolutionForm{ConvolutionMode::kMMX, *target};
}

std::string ConvolutionFormName(ConvolutionForm form) {
    if (form.mode == ConvolutionMode::kPlain) return "plain";
    // The result is for display, such as "lanes/avx2". ParseConvolutionForm takes the bare "avx2",
    // so this text cannot be fed back to it.
    return "lanes/" + std::string(LaneTargetName(form.lanes));
}

// The width is taken as given, without a check against the processor, so callers should pass one
// that SupportedLaneTargets lists. In plain mode gLanes is still filled, from form.lanes.
void SelectConvolutionVariants(ConvolutionForm form) {
    gForm = form;
    gLanes = LaneRoutinesFor(form.lanes);
    // The plain forms vectorise their 32-bit arithmetic on the widest width, or on the width
    // forced for the lanes, so that forcing "emulated" also runs the scalar plain code.
    gPlainVectors = PlainVectorsFor(form.mode == ConvolutionMode::kMMX
                                        ? form.lanes
                                        : SupportedLaneTargets().back());
    // Built locally and assigned whole at the end, so gTable keeps its previous contents until
    // every slot is decided.
    TVariantTable table;
    // The general-divisor routines exist in plain form only.
    table.Convolve3x3DivideProc = &Convolve3x3Divide;
    table.Convolve5x5DivideProc = &Convolve5x5Divide;
    table.Convolve7x7DivideProc = &Convolve7x7Divide;
    if (form.mode == ConvolutionMode::kMMX) {
        table.GaussianBlurProc = &GaussianBlurMMX;
        table.SharpenProc = &SharpenMMX;
        table.Convolve3x3UnitProc = &Convolve3x3UnitMMX;
        table.Convolve5x5UnitProc = &Convolve5x5UnitMMX;
        table.Convolve3x3ShiftProc = &Convolve3x3ShiftMMX;
        table.Convolve5x5ShiftProc = &Convolve5x5ShiftMMX;
        // The packed distances need PEXTRW and PSADBW, which MMX alone does not promise.
        const bool integerSSE = ProcessorHasIntegerSSE();
        // Decided per slot: in MMX mode the distances can be plain while the filters stay packed.
        table.ColorDistanceSqProc = integerSSE ? &ColorDistanceSqMMX : &ColorDistanceSqPlain;
        table.ColorDistanceAbsProc = integerSSE ? &ColorDistanceAbsMMX : &ColorDistanceAbsPlain;
    } else {
        table.GaussianBlurProc = &GaussianBlurPlain;
        table.SharpenProc = &SharpenPlain;
        table.Convolve3x3UnitProc = &Convolve3x3UnitPlain;
        table.Convolve5x5UnitProc = &Convolve5x5UnitPlain;
        table.Convolve3x3ShiftProc = &Convolve3x3ShiftPlain;
        table.Convolve5x5ShiftProc = &Convolve5x5ShiftPlain;
        table.ColorDistanceSqProc = &ColorDistanceSqPlain;
        table.ColorDistanceAbsProc = &ColorDistanceAbsPlain;
    }
    gTable = table;
}

void SelectConvolutionVariants() {
    ConvolutionForm form{ConvolutionMode::kPlain, LaneTarget::kEmulated};
    if (ProcessorHasMMX()) form = ConvolutionForm{ConvolutionMode::kMMX, SupportedLaneTargets().back()};
    // An empty variable counts as unset and gives no warning. A value that does not parse is
    // reported on stderr, and the form chosen from the processor stays in force.
    if (const char* forced = std::getenv("ORVANE_FORM"); forced != nullptr && *forced != '\0') {
        if (const auto parsed = ParseConvolutionForm(forced)) {
            form = *parsed;
        } else {
            std::fprintf(stderr, "ORVANE_FORM=%s is not a form this processor runs; using %s\n",
                         forced, ConvolutionFormName(form).c_str());
        }
    }
    SelectConvolutionVariants(form);
}

ConvolutionForm ActiveConvolutionForm() noexcept { return gForm; }

// Replaces the slots only. The active form, lane routines and plain vectors stay as last selected,
// so form names reported afterwards still come from that selection.
void ReplaceVariantTableForTesting(const TVariantTable& table) { gTable = table; }

std::vector<TSlotDescription> DescribeVariantTable() {
    const std::string lanes = ConvolutionFormName(gForm);
    const auto describe = [&](std::string_view slot, auto proc, auto mmx, std::string_view mmxName,
                              std::string_view plainName) {
        // The slot's pointer decides, not the mode, so a distance that fell back to plain is
        // reported as plain even in MMX mode. Any pointer other than the MMX routine gets the
        // plain name.
        const bool isMMX = proc == mmx;
        return TSlotDescription{slot, isMMX ? mmxName : plainName, isMMX ? lanes : "plain"};
    };
    const TVariantTable& t = gTable;
    return {
        describe("GaussianBlurProc", t.GaussianBlurProc, &GaussianBlurMMX, "GaussianBlurMMX",
                 "GaussianBlurPlain"),
        describe("SharpenProc", t.SharpenProc, &SharpenMMX, "SharpenMMX", "SharpenPlain"),
        describe("ColorDistanceSqProc", t.ColorDistanceSqProc, &ColorDistanceSqMMX,
                 "ColorDistanceSqMMX", "ColorDistanceSqPlain"),
        describe("ColorDistanceAbsProc", t.ColorDistanceAbsProc, &ColorDistanceAbsMMX,
                 "ColorDistanceAbsMMX", "ColorDistanceAbsPlain"),
        {"Convolve3x3DivideProc", "Convolve3x3Divide", "plain"},
        {"Convolve5x5DivideProc", "Convolve5x5Divide", "plain"},
        {"Convolve7x7DivideProc", "Convolve7x7Divide", "plain"},
        describe("Convolve3x3UnitProc", t.Convolve3x3UnitProc, &Convolve3x3UnitMMX,
                 "Convolve3x3UnitMMX", "Convolve3x3UnitPlain"),
        describe("Convolve5x5UnitProc", t.Convolve5x5UnitProc, &Convolve5x5UnitMMX,
                 "Convolve5x5UnitMMX", "Convolve5x5UnitPlain"),
        describe("Convolve3x3ShiftProc", t.Convolve3x3ShiftProc, &Convolve3x3ShiftMMX,
                 "Convolve3x3ShiftMMX", "Convolve3x3ShiftPlain"),
        describe("Convolve5x5ShiftProc", t.Convolve5x5ShiftProc, &Convolve5x5ShiftMMX,
                 "Convolve5x5ShiftMMX", "Convolve5x5ShiftPlain"),
    };
}

std::int32_t HighestBit(std::int32_t value) noexcept {
    // The unsigned pattern makes negative values well defined: INT_MIN gives 31, and 40 (binary
    // 101000) gives 6 - 1 = 5.
    const auto bits = static_cast<std::uint32_t>(value);
    return bits == 0 ? 0 : std::bit_width(bits) - 1;
}

std::int32_t LowestBit(std::int32_t value) noexcept {
    const auto bits = static_cast<std::uint32_t>(value);
    // countr_zero would return 32 for 0; the explicit 0 makes this agree with HighestBit, which
    // Dispatch relies on. For 40 the result is 3.
    return bits == 0 ? 0 : std::countr_zero(bits);
}

void FillWords(std::uint64_t& target, std::int32_t value) noexcept {
    // The mask drops the sign extension, leaving each 16-bit copy in its own lane when multiplied:
    // -2 becomes 0xFFFE four times, with no carry between lanes.
    const std::uint64_t word = static_cast<std::uint32_t>(value) & 0xFFFFu;
    target = word * 0x0001000100010001ull;
}

namespace {

// Unit slot for divisor 1 without bias; shift slot for a single set bit (or 0); divide slot
// for everything else. The divisor class is decided here, once per call.
template <class Kernel, class UnitProc, class ShiftProc, class DivideProc>
void Dispatch(TBitmap32& destination, const TBitmap32& source, const Kernel& kernel,
              std::int32_t tapCount, std::int32_t bias, UnitProc unit, ShiftProc shift,
              DivideProc divide) {
    // All three slots are checked, though one call uses only one, so an unfilled table fails the
    // same way for every divisor and before the destination is touched.
    if (unit == nullptr || shift == nullptr || divide == nullptr) {
        throw EConvolutionError("The convolution variants have not been selected");
    }
    // Has to come before the single-bit test, which divisor 1 also passes. With a bias, divisor 1
    // goes on to the shift slot with a count of 0.
    if (bias == 0 && kernel.divisor == 1) return unit(destination, source, kernel, tapCount);
    const std::int32_t high = HighestBit(kernel.divisor);
    // Equal positions mean at most one set bit: 8 gives 3 and 3, a shift by 3; 0 gives a shift by
    // 0; INT_MIN a shift by 31. 6 gives 2 and 1, and -1 gives 31 and 0, so both are divided.
    if (high == LowestBit(kernel.divisor)) {
        return shift(destination, source, kernel, tapCount, high, bias);
    }
    divide(destination, source, kernel, tapCount, bias);
}

// The start-up step of this module: counts its requests and works on the first only.
int gStartupRequests = 0;
// Initialisers in one source file run in definition order, so this must stay below the globals it
// fills; one initialised afterwards could wipe out the selection.
const bool gStartedUp = [] {
    if (gStartupRequests++ == 0) SelectConvolutionVariants();
    return true;
}();

}  // namespace

void Convolve3x3(TBitmap32& destination, const TBitmap32& source,
                 const TConvolutionKernel3x3& kernel, std::int32_t tapCount, std::int32_t bias) {
    // The slots are read at each call, so a replaced table takes effect from the next call.
    Dispatch(destination, source, kernel, tapCount, bias, gTable.Convolve3x3UnitProc,
             gTable.Convolve3x3ShiftProc, gTable.Convolve3x3DivideProc);
}

void Convolve5x5(TBitmap32& destination, const TBitmap32& source,
                 const TConvolutionKernel5x5& kernel, std::int32_t tapCount, std::int32_t bias) {
    Dispatch(destination, source, kernel, tapCount, bias, gTable.Convolve5x5UnitProc,
             gTable.Convolve5x5ShiftProc, gTable.Convolve5x5DivideProc);
}

void ConvolvePreset5x5(TBitmap32& destination, const TBitmap32& source, std::uint8_t index,
                       std::int32_t bias) {
    // The top bit is ignored: 0x83 selects preset 3, just as 3 does.
    const unsigned preset = index & 0x7Fu;
    if (preset >= Filters5x5.size()) {
        throw EConvolutionError("There is no 5x5 preset number " + std::to_string(preset));
    }
    // 25 is the tap count of a 5x5 kernel. The preset takes the same route as a caller's kernel,
    // so its divisor and this bias still choose the slot.
    Convolve5x5(destination, source, Filters5x5[preset], 25, bias);
}

}  // namespace orvane
