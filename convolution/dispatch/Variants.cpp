/*
 * Turns the vector widths the processor runs, and ORVANE_FORM if set, into a table of routine
 * pointers, then sends convolution calls through such a table. At start-up StartUpForm settles the
 * form, and BuildVariantTable fills one whole table per kind and takes each slot from the half
 * TargetOfSlot names. The overloads without a table hand the program's own to those with one,
 * where Dispatch chooses among three slots by divisor and bias. A width travels everywhere as an
 * index into kWidths, and only HighwayTargetOf turns it into Highway's bit.
 */
#include "convolution/dispatch/Variants.h"

#include <hwy/targets.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "convolution/Errors.h"
#include "convolution/dispatch/Lanes.h"
#include "convolution/dispatch/Routes.h"
#include "platform/Processor.h"

namespace orvane {

namespace {

// The vector widths; entry 0 is none. A width is used where Highway compiled it and the
// processor runs it, and Highway's order of preference (its lower bits first) says which of
// those the program picks, not this list: on ARM the 128-bit SVE2 width beats NEON. The
// entries of both architectures stand side by side; Highway compiles only its own.
constexpr struct {
    std::string_view name;
    // One bit of Highway's target mask. Entry 0 has none, so a zero answer from HighwayTargetOf
    // covers both no vectors and an index past the list.
    std::int64_t highway;
} kWidths[] = {
    {"", 0},
    {"ssse3", HWY_SSSE3},
    {"sse4", HWY_SSE4},
    {"avx2", HWY_AVX2},
    {"avx512", HWY_AVX3},
    {"neon", HWY_NEON},
    {"sve", HWY_SVE},
    {"sve2", HWY_SVE2},
    {"sve_256", HWY_SVE_256},
    {"sve2_128", HWY_SVE2_128},
};

std::string_view WidthName(TTarget target) {
    // Width 0 has an empty name in the list because its name depends on the kind:
    // "packed/emulated" but "plain/scalar".
    if (target.width == 0) return target.kind == TFormKind::kPacked ? "emulated" : "scalar";
    return target.width < std::size(kWidths) ? kWidths[target.width].name : "unknown";
}

std::string_view KindName(TFormKind kind) {
    return kind == TFormKind::kPacked ? "packed" : "plain";
}

// Highway's choice among the widths this program has.
std::uint8_t Best() {
    // The list is never empty, as entry 0 is pushed unconditionally, so back() is valid and gives
    // width 0 where no vector width runs. Both kinds share the same widths, so asking for the
    // plain ones serves either.
    return SupportedTargets(TFormKind::kPlain).back().width;
}

}  // namespace

std::int64_t HighwayTargetOf(std::uint8_t width) noexcept {
    return width < std::size(kWidths) ? kWidths[width].highway : 0;
}

std::string TargetName(TTarget target) {
    return std::string(KindName(target.kind)) + "/" + std::string(WidthName(target));
}

int TargetBits(TTarget target) noexcept {
    // An SVE processor says its vector size only when asked at run time, so every width
    // answers from code compiled for it; never ask one the processor cannot run.
    const std::int64_t bit = HighwayTargetOf(target.width);
    // The zero test catches width 0 and unknown widths; the mask test must come before
    // CompiledVectorBits, which may execute instructions of that width.
    if (bit == 0 || (hwy::SupportedTargets() & HWY_TARGETS & bit) == 0) return 0;
    return CompiledVectorBits(target.width);
}

std::vector<TTarget> SupportedTargets(TFormKind kind) {
    std::vector<TTarget> targets;
    const std::int64_t runs = hwy::SupportedTargets() & HWY_TARGETS;
    for (std::size_t i = 0; i < std::size(kWidths); ++i) {
        // Entry 0 has no bit to test, so it is let in by its index.
        if (i == 0 || (runs & kWidths[i].highway) != 0) {
            targets.push_back({kind, static_cast<std::uint8_t>(i)});
        }
    }
    // Highway's best is its lowest bit; none (bit 0 here) stays first.
    std::stable_sort(targets.begin() + 1, targets.end(), [](TTarget a, TTarget b) {
        // Descending bits put the preferred width last. With ssse3, sse4 and avx2 available the
        // order is none, ssse3, sse4, avx2, and Best takes avx2. The sort starts after the first
        // element, since a bit of 0 would otherwise sink to the end and be taken for the best.
        return HighwayTargetOf(a.width) > HighwayTargetOf(b.width);
    });
    return targets;
}

std::vector<TTarget> EverySupportedTarget() {
    std::vector<TTarget> targets = SupportedTargets(TFormKind::kPacked);
    for (const TTarget target : SupportedTargets(TFormKind::kPlain)) targets.push_back(target);
    return targets;
}

std::optional<TTarget> ParseTarget(std::string_view name) {
    for (const TTarget target : EverySupportedTarget()) {
        if (TargetName(target) == name) return target;
    }
    return std::nullopt;
}

TVariantTable VariantTableFor(TTarget target) {
    TVariantTable table;
    for (const TSlot& slot : kSlots) {
        // A fill covers its whole family, so later slots of that family are skipped: the fill of
        // Convolve3x3DivideProc also serves the unit and shift slots further down kSlots.
        if (!slot.filled(table)) slot.fill(target, table);
    }
    return table;
}

std::optional<TConvolutionForm> ParseConvolutionForm(std::string_view text) {
    const std::uint8_t best = Best();
    if (text == "plain") return TConvolutionForm{TFormKind::kPlain, best, best};
    if (text == "lanes") return TConvolutionForm{TFormKind::kPacked, best, best};
    // Both halves go without vectors here, unlike "packed/emulated", which ParseTarget handles
    // below and which leaves the plain half on the best width.
    if (text == "emulated" || text == "scalar") return TConvolutionForm{TFormKind::kPacked, 0, 0};
    // A full target name fixes one half and leaves the other at the best width: "packed/sse4"
    // still runs the divide slots on the best plain width.
    if (const auto target = ParseTarget(text)) {
        if (target->kind == TFormKind::kPlain) {
            return TConvolutionForm{TFormKind::kPlain, best, target->width};
        }
        return TConvolutionForm{TFormKind::kPacked, target->width, best};
    }
    // One width for both halves.
    for (const TTarget target : SupportedTargets(TFormKind::kPlain)) {
        // Bare names such as "avx2" carry no kind, so they are compared with WidthName alone.
        // Width 0 is left out because "scalar" and "emulated" have already returned.
        if (target.width != 0 && WidthName(target) == text) {
            return TConvolutionForm{TFormKind::kPacked, target.width, target.width};
        }
    }
    return std::nullopt;
}

std::string ConvolutionFormName(const TConvolutionForm& form) {
    if (form.kind == TFormKind::kPlain) return TargetName(form.Plain());
    // The joined name is for display: ParseConvolutionForm accepts a single target or width, not a
    // pair.
    return TargetName(form.Packed()) + " + " + TargetName(form.Plain());
}

std::string ConvolutionFormChoices() {
    std::string choices = "plain, lanes, emulated, scalar";
    for (const TTarget target : SupportedTargets(TFormKind::kPlain)) {
        if (target.width != 0) choices.append(", ").append(WidthName(target));
    }
    for (const TTarget target : EverySupportedTarget())
        choices.append(", ").append(TargetName(target));
    return choices;
}

TTarget TargetOfSlot(const TConvolutionForm& form, const TSlot& slot) noexcept {
    // An empty packedRoutine sends the slot to the plain half even in a packed form.
    // BuildVariantTable and DescribeVariantTable both ask here, so the description matches what
    // the table holds.
    const bool packed = form.kind == TFormKind::kPacked && !slot.packedRoutine.empty();
    return packed ? form.Packed() : form.Plain();
}

TVariantTable BuildVariantTable(const TConvolutionForm& form) {
    const TVariantTable packed = VariantTableFor(form.Packed());
    const TVariantTable plain = VariantTableFor(form.Plain());
    TVariantTable table;
    for (const TSlot& slot : kSlots) {
        // Both source tables are complete, so each slot is copied from exactly one of them. For a
        // packed form, SharpenProc comes from the packed table and Convolve3x3DivideProc from the
        // plain one.
        slot.take(table, TargetOfSlot(form, slot).kind == TFormKind::kPacked ? packed : plain);
    }
    return table;
}

std::vector<TSlotDescription> DescribeVariantTable(const TConvolutionForm& form) {
    std::vector<TSlotDescription> descriptions;
    for (const TSlot& slot : kSlots) {
        const TTarget target = TargetOfSlot(form, slot);
        const bool packed = target.kind == TFormKind::kPacked;
        // The names are views of the string literals in kSlots, so the descriptions stay valid for
        // the life of the program.
        descriptions.push_back(
            {slot.name, packed ? slot.packedRoutine : slot.plainRoutine, target});
    }
    return descriptions;
}

namespace {

// The start-up selection: the packed forms on the best width if ProcessorHasMMX, the plain
// forms otherwise, unless ORVANE_FORM says otherwise.
TConvolutionForm StartUpForm() {
    const std::uint8_t best = Best();
    TConvolutionForm form{TFormKind::kPlain, best, best};
    if (ProcessorHasMMX()) form.kind = TFormKind::kPacked;
    // An empty variable counts as unset. A name that does not parse is reported on stderr and the
    // form chosen above stands, so a bad setting never stops the program.
    if (const char* forced = std::getenv("ORVANE_FORM"); forced != nullptr && *forced != '\0') {
        if (const auto parsed = ParseConvolutionForm(forced)) {
            form = *parsed;
        } else {
            std::fprintf(stderr, "ORVANE_FORM=%s is not a form this processor runs; using %s\n",
                         forced, ConvolutionFormName(form).c_str());
        }
    }
    return form;
}

struct TProgramTable {
    TConvolutionForm form;
    TVariantTable table;
};

// The library's start-up step, before main; never written again.
const TProgramTable gProgram = [] {
    const TConvolutionForm form = StartUpForm();
    return TProgramTable{form, BuildVariantTable(form)};
}();

}  // namespace

// Bound to a member of gProgram, whose storage is zeroed before its initializer runs. A
// convolution called from another static initializer before that finds null slots, and Dispatch
// throws.
const TVariantTable& VariantTable = gProgram.table;

const TConvolutionForm& ProgramForm() noexcept {
    return gProgram.form;
}

std::int32_t HighestBit(std::int32_t value) noexcept {
    const auto bits = static_cast<std::uint32_t>(value);
    // bit_width counts from 1, hence the subtraction: 16 has width 5 and gives 4. Any negative
    // value gives 31 through the unsigned copy, and without the zero test 0 would give -1.
    return bits == 0 ? 0 : std::bit_width(bits) - 1;
}

std::int32_t LowestBit(std::int32_t value) noexcept {
    const auto bits = static_cast<std::uint32_t>(value);
    // countr_zero returns 32 for 0, which is no bit number, so 0 is answered apart. 24 gives 3.
    return bits == 0 ? 0 : std::countr_zero(bits);
}

void FillWords(std::uint64_t& target, std::int32_t value) noexcept {
    // The mask drops the sign extension, so the multiplication places four copies with no carry
    // between lanes: -2 becomes 0xFFFE, then 0xFFFEFFFEFFFEFFFE.
    const std::uint64_t word = static_cast<std::uint32_t>(value) & 0xFFFFu;
    target = word * 0x0001000100010001ull;
}

namespace {

// The divisor's class picks the slot (ClassifyDivisor), once per call.
template <class Kernel, class UnitProc, class ShiftProc, class DivideProc>
void Dispatch(TBitmap32& destination, const TBitmap32& source, const Kernel& kernel,
              std::int32_t tapCount, std::int32_t bias, UnitProc unit, ShiftProc shift,
              DivideProc divide) {
    // All three are tested although one will be called, so an incomplete table fails on every
    // divisor rather than on some, and before the destination is touched.
    if (unit == nullptr || shift == nullptr || divide == nullptr) {
        throw EConvolutionError("The convolution variants have not been selected");
    }
    const TDivisorClass divisor = ClassifyDivisor(kernel.divisor, bias);
    switch (divisor.slot) {
        case TDivisorSlot::kUnit:
            // The unit routine takes no bias because this slot is chosen only when the bias is 0.
            // Divisor 1 with bias 5 goes to the shift slot with shift 0, divisor 16 there with
            // shift 4, and divisor 9 to the divide slot.
            return unit(destination, source, kernel, tapCount);
        case TDivisorSlot::kShift:
            return shift(destination, source, kernel, tapCount, divisor.shift, bias);
        case TDivisorSlot::kDivide:
            return divide(destination, source, kernel, tapCount, bias);
    }
}

}  // namespace

void Convolve3x3(const TVariantTable& table, TBitmap32& destination, const TBitmap32& source,
                 const TConvolutionKernel3x3& kernel, std::int32_t tapCount, std::int32_t bias) {
    Dispatch(destination, source, kernel, tapCount, bias, table.Convolve3x3UnitProc,
             table.Convolve3x3ShiftProc, table.Convolve3x3DivideProc);
}

void Convolve3x3(TBitmap32& destination, const TBitmap32& source,
                 const TConvolutionKernel3x3& kernel, std::int32_t tapCount, std::int32_t bias) {
    Convolve3x3(VariantTable, destination, source, kernel, tapCount, bias);
}

void Convolve5x5(const TVariantTable& table, TBitmap32& destination, const TBitmap32& source,
                 const TConvolutionKernel5x5& kernel, std::int32_t tapCount, std::int32_t bias) {
    Dispatch(destination, source, kernel, tapCount, bias, table.Convolve5x5UnitProc,
             table.Convolve5x5ShiftProc, table.Convolve5x5DivideProc);
}

void Convolve5x5(TBitmap32& destination, const TBitmap32& source,
                 const TConvolutionKernel5x5& kernel, std::int32_t tapCount, std::int32_t bias) {
    Convolve5x5(VariantTable, destination, source, kernel, tapCount, bias);
}

void ConvolvePreset5x5(const TVariantTable& table, TBitmap32& destination, const TBitmap32& source,
                       std::uint8_t index, std::int32_t bias) {
    // The top bit of the index is dropped, so 0x83 selects preset 3, while 0x87 becomes 7 and
    // throws.
    const unsigned preset = index & 0x7Fu;
    if (preset >= Filters5x5.size()) {
        throw EConvolutionError("There is no 5x5 preset number " + std::to_string(preset));
    }
    Convolve5x5(table, destination, source, Filters5x5[preset], 25, bias);
}

void ConvolvePreset5x5(TBitmap32& destination, const TBitmap32& source, std::uint8_t index,
                       std::int32_t bias) {
    ConvolvePreset5x5(VariantTable, destination, source, index, bias);
}

}  // namespace orvane
