#include "convolution/plan/Plan.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "convolution/Arithmetic.h"
#include "convolution/LaneArithmetic.h"
#include "convolution/plan/KernelShape.h"
#include "convolution/plan/SeparableSums.h"
#include "convolution/plan/SumRange.h"

namespace orvane::plan {

namespace {

TPlan Routed(TRoute route, TFinish finish = {}) {
    TPlan plan;
    plan.route = route;
    plan.finish = finish;
    return plan;
}

// The 3x3 bodies that need exact sums, for a kernel whose lane sums are proven exact.
TPlan ExactSums3x3(const std::array<std::int32_t, 9>& taps, TFinish finish, TWidthBodies bodies) {
    // The Gaussian blur's kernel, shift and bias: the blur's body, whose sums (0..4080) shifted
    // by 4 are the shift form's lanes with a bias of 0 (Gaussian low pass, shift 4: 34.1 AVX2
    // instructions per vector through the separable body, 29.3 through the blur's).
    if (IsBlur121(taps) && finish.kind == TFinishKind::kShift && finish.shift == 4 &&
        lane::Low16(finish.bias) == 0) {
        return Routed(TRoute::kBlur121, finish);
    }
    // A pixel's channels less another's, the sums finished as they are (the unit forms; shift
    // and bias 0): each byte's saturating difference is the packed sum limited to 0..255
    // (ByteDifferenceOf), one step a vector of bytes. The catalogue's single-tap differences
    // (K10-K12) took 0.71-0.84 of the rows and centre's time at AVX-512 on the photograph
    // (docs/bench.md).
    if (LeavesSumsAsIs(finish) && ByteDifferenceOf(taps).difference) {
        return Routed(TRoute::kByteDifference, finish);
    }
    TPlan plan = Routed(TRoute::kEveryTapExact, finish);
    switch (ExactShapeOf(taps)) {
        // A box around a centre: three adds a source row and two an output for the box, where an
        // arrangement spends a step per tap on each output (mean removal: 42 AVX2 instructions
        // per vector through its arrangement's body, docs/bench.md). The sums are regrouped,
        // which FitsSignedWords allows: modulo 2^16 in any order they are S.
        case TExactShape3x3::kBoxAndCentre:
            plan.route = TRoute::kBoxAndCentre;
            plan.shape = static_cast<std::int8_t>(KindOfTap(BoxAndCentreOf(taps).neighbour));
            return plan;
        // A cross around a centre: each source row's centre loaded once for eight outputs (HP1:
        // 25.1 AVX2 instructions per vector through its arrangement's body, docs/bench.md).
        // Regrouped as the box is.
        case TExactShape3x3::kCrossAndCentre:
            plan.route = TRoute::kCrossAndCentre;
            plan.shape = static_cast<std::int8_t>(KindOfTap(CrossAndCentreOf(taps).edge));
            return plan;
        // Separable kernels with four multiplies or more: the row sums cost fewer steps than the
        // arrangement's taps.
        case TExactShape3x3::kSeparable:
            plan.route = TRoute::kSeparable;
            plan.outerOnes = OuterTapsAreOne(Separable3x3Of(taps));
            return plan;
        // Rows that are multiples of a base row, less a centre weight: each source row's base sum
        // once for three outputs, where an arrangement spends a step per tap on each. Regrouped
        // as the box is. On the widths with the catalogue's patterns compiled.
        case TExactShape3x3::kRowsAndCentre:
            if (const int index = CatalogueRowsPatternIndex(RowsPatternKey(taps));
                bodies.arrangements && index >= 0) {
                plan.route = TRoute::kRowsAndCentre;
                plan.shape = static_cast<std::int8_t>(index);
                return plan;
            }
            break;
        case TExactShape3x3::kArranged:
            break;
    }
    if (bodies.arrangements) {
        if (const int index = CatalogueArrangementIndex(ArrangementOf(taps)); index >= 0) {
            plan.route = TRoute::kArrangement;
            plan.shape = static_cast<std::int8_t>(index);
        }
    }
    return plan;
}

// Whether each kernel row's lane sum is exact, for the 5x5 shift form, which shifts the rows'
// sums one by one and adds the shifted rows with saturation in row order: the bodies over row
// sums add them in the same order with the same saturation, so the rows alone need the proof.
bool RowsFitSignedWords(const std::array<std::int32_t, 25>& taps) {
    for (std::size_t r = 0; r < 5; ++r) {
        if (!FitsSignedWords(LaneSumRangeOf(std::span(taps).subspan(5 * r, 5)))) return false;
    }
    return true;
}

// The shift form's separable rows in one multiply each: the high half of the unsigned product
// of the base's sum B and f 2^(16 - shift) is floor(f B / 2^shift). With the base's taps all at
// least 0, B >= 0; with 0 <= f, f B is the row's exact sum, 0..32767, whose logical shift is that
// same floor; f < 2^shift keeps f 2^(16 - shift) within 16 bits.
bool HighProductsServe(const TRowShape<2>& shape, std::int32_t shift) {
    const auto count = static_cast<std::uint32_t>(shift);
    if (!shape.separable || count < 1 || count > 15) return false;
    if (!std::all_of(shape.base, shape.base + 5, [](std::int16_t t) { return t >= 0; })) {
        return false;
    }
    for (int r = 0; r < 5; ++r) {
        const std::int32_t f = shape.factor[shape.rowClass[r]];
        if (f < 0 || f >= (std::int32_t{1} << count)) return false;
    }
    return true;
}

// The ring of row sums for a 5x5 kernel of many taps; the preset shapes that have bodies of
// their own take them where the finish is the sum as it is.
TPlan Ring5x5(const TRowShape<2>& shape, TFinish finish, TWidthBodies bodies) {
    TPlan plan = Routed(TRoute::kRowSumRing, finish);
    plan.mirrored = shape.mirrored;
    plan.separable = shape.separable;
    // A separable mirrored kernel whose base row's outer taps are 1 (the binomial, 1 4 6 4 1):
    // the base's sums add the outer pair, as a lane times 1 is the lane (binomial shift, AVX2:
    // 64.1 instructions per 8 px with the multiply, 61.1 without).
    plan.outerOnes = shape.separable && shape.mirrored && shape.base[0] == 1;
    if (shape.mirrored && !shape.separable && finish.kind == TFinishKind::kAsIs &&
        bodies.presetRings) {
        plan.shape = static_cast<std::int8_t>(PresetShapeIndex(PresetShapeOf(shape)));
    }
    return plan;
}

// clamp((S >> count) + bias) on 16-bit lanes, for a 16-bit bias and either of two kinds of sums.
// Sums that fit signed 16 bits with count 0: the lane is S, the true S + bias lies in
// -65536..65534, and the saturating add moves it into -32768..32767 without crossing 0 or 255,
// so the saturating pack limits it as the scalar code does. Sums within 0..65535 with counts of
// 1 to 15, or 0 where they stay below 32768: the lane read unsigned is S, S >> count stays below
// 32768, and the add and the pack limit it the same way.
TPlan WordSums(std::span<const std::int32_t> taps, std::int32_t count, std::int32_t bias,
               TWidthBodies bodies) {
    const TFinish finish{TFinishKind::kShift, count, bias};
    if (taps.size() == 9) {
        // The packed shift form's bodies, where their lanes provably hold S itself: the plain
        // callers pass sums of 0 and more alone with counts of 1 and more, which the logical
        // shift of the 16-bit lane leaves as the 32-bit one does.
        std::array<std::int32_t, 9> kernel{};
        std::copy(taps.begin(), taps.end(), kernel.begin());
        if (FitsSignedWords(LaneSumRangeOf(taps))) return ExactSums3x3(kernel, finish, bodies);
    } else if (taps.size() == 25) {
        // Over the packed ring where it takes fewer steps than the sums straight from the
        // source: separable kernels (every step of the ring but the finish is a sum or product
        // modulo 2^16), and without shift and bias the preset shapes with bodies of their own
        // (clamp(S) of an exact S is the packed unit form's result).
        const TRowShape<2> shape = RowShapeOf<2>(taps);
        if (shape.nonzero > kMostFewTaps) {
            if (shape.separable) return Ring5x5(shape, finish, bodies);
            if (count == 0 && bias == 0 && FitsSignedWords(LaneSumRangeOf(taps))) {
                const TPlan ring = Ring5x5(shape, TFinish{}, bodies);
                if (ring.shape >= 0) return ring;
            }
        }
    }
    return Routed(TRoute::kWordSums, finish);
}

// The 16-bit routes for S >> shift + bias, where their proofs cover the call.
std::optional<TPlan> ShiftedWordSums(std::span<const std::int32_t> taps, const TSumRange& range,
                                     std::uint32_t shift, std::int32_t bias, TWidthBodies bodies) {
    if (!FitsInt16(bias)) return std::nullopt;
    if (FitsUnsignedWords(range) && (shift != 0 || range.high <= INT16_MAX)) {
        // Shifts of 16 or more leave 0 of such sums, as the scalar code's shifts of 32 or more.
        if (shift >= 16) return Routed(TRoute::kFillBias, TFinish{TFinishKind::kShift, 16, bias});
        return WordSums(taps, static_cast<std::int32_t>(shift), bias, bodies);
    }
    if (shift == 0 && FitsSignedWords(range)) return WordSums(taps, 0, bias, bodies);
    return std::nullopt;
}

// Any 32-bit finish: from 16-bit sums where the range spans at most 2^16, else 32-bit sums.
TPlan WideFinish(const TSumRange& range, TFinish finish) {
    return Routed(SpansWords(range) ? TRoute::kWordSumsWidened : TRoute::kWideSums, finish);
}

TPlan PlainDivide(std::span<const std::int32_t> taps, const TSumRange& range, std::int32_t divisor,
                  std::int32_t bias, TWidthBodies bodies) {
    // The vector division goes through single precision; wider sums are the scalar code's.
    if (divisor != 0 && divisor != -1 && !FitsSinglePrecision(range)) {
        return Routed(TRoute::kScalar, TFinish{TFinishKind::kDivide, 0, bias, divisor});
    }
    // A divisor of 0 or 1 leaves S; a power of two 2^k truncates a sum that cannot be negative
    // exactly as the shift by k does.
    const auto bits = static_cast<std::uint32_t>(divisor);
    if (divisor == 0 ||
        (divisor > 0 && std::has_single_bit(bits) && (divisor == 1 || range.low >= 0))) {
        const auto shift = divisor == 0 ? 0u : static_cast<std::uint32_t>(std::countr_zero(bits));
        if (auto plan = ShiftedWordSums(taps, range, shift, bias, bodies)) return *plan;
        if (taps.size() == 49) {
            const auto sums = SeparableSumsOf<7>(taps);
            if (sums && divisor > 0 && FitsInt16(bias) &&
                static_cast<int>(shift) >= sums->preShift &&
                (static_cast<int>(shift) > sums->preShift ||
                 (range.high >> sums->preShift) <= INT16_MAX)) {
                TPlan plan =
                    Routed(TRoute::kSeparableWords,
                           TFinish{TFinishKind::kShift, static_cast<std::int32_t>(shift), bias});
                plan.preShift = static_cast<std::int8_t>(sums->preShift);
                plan.outerOnes = OuterOnesOf(*sums);
                return plan;
            }
        }
    }
    // Other divisors through a reciprocal where the sums cannot be negative and fit 16 bits; the
    // 3x3 catalogue divides by 6, 9, 10, 12 and 20, the larger ones by powers of two alone.
    if (taps.size() == 9 && range.low >= 0 && FitsInt16(bias)) {
        const plain::TReciprocal16 reciprocal = plain::Reciprocal16(
            divisor, static_cast<std::int32_t>(std::min<std::int64_t>(range.high, 65536)));
        if (reciprocal.multiplier != 0) {
            TFinish finish{TFinishKind::kReciprocal, reciprocal.shift, bias};
            finish.multiplier = reciprocal.multiplier;
            return Routed(TRoute::kWordSumsDivided, finish);
        }
    }
    if (divisor == 0) return WideFinish(range, TFinish{TFinishKind::kAdd, 0, bias});
    if (divisor == -1) return WideFinish(range, TFinish{TFinishKind::kSubtractFrom, 0, bias});
    return WideFinish(range, TFinish{TFinishKind::kDivide, 0, bias, divisor});
}

}  // namespace

TPlan PlanPacked3x3(const std::array<std::int32_t, 9>& taps, bool shiftForm, std::int32_t shift,
                    std::int32_t bias, TWidthBodies bodies) {
    const TFinish finish = shiftForm ? TFinish{TFinishKind::kShift, shift, bias} : TFinish{};
    if (!bodies.vectors) return Routed(TRoute::kEmulation, finish);
    // 0 +sat 1 x p is p: the unit form of the identity copies.
    if (!shiftForm && IsIdentity(taps)) return Routed(TRoute::kCopy, finish);
    if (!FitsSignedWords(LaneSumRangeOf(taps))) return Routed(TRoute::kLaneSteps, finish);
    return ExactSums3x3(taps, finish, bodies);
}

TPlan PlanPacked5x5(const std::array<std::int32_t, 25>& taps, bool shiftForm, std::int32_t shift,
                    std::int32_t bias, TWidthBodies bodies) {
    const TFinish finish = shiftForm ? TFinish{TFinishKind::kShiftRows, shift, bias} : TFinish{};
    if (!bodies.vectors) return Routed(TRoute::kEmulation, finish);
    const bool exact = shiftForm ? RowsFitSignedWords(taps) : FitsSignedWords(LaneSumRangeOf(taps));
    if (!exact) return Routed(TRoute::kLaneSteps, finish);
    const TRowShape<2> shape = RowShapeOf<2>(taps);
    if (shape.nonzero <= kMostFewTaps) return Routed(TRoute::kFewTaps, finish);
    // A box of one value around a centre of another, the unit form's sum as it is (the 5x5 mean
    // removal): rows in groups of eight, each source row's five-pixel sum formed for the group
    // and the box carried from one output to the next, where the ring walks column chunks. On
    // the widths that join side columns from aligned loads (AVX-512): there the 5x5 mean removal
    // took 0.61-0.68 of the ring's time on the photograph and 0.55-0.59 on 3840 x 2160, where on
    // AVX2, its side loads unaligned, it took 1.02-1.14 and 0.88-0.96 (docs/bench.md). The shift
    // form shifts each row's sum on its own, which the regrouped rows do not give.
    if (const TBoxAndCentre box = BoxAndCentreOf(taps);
        !shiftForm && bodies.joinedSides && box.box) {
        TPlan plan = Routed(TRoute::kBoxAndCentre, finish);
        plan.shape = static_cast<std::int8_t>(KindOfTap(box.neighbour));
        return plan;
    }
    TPlan plan = Ring5x5(shape, finish, bodies);
    plan.highProducts = shiftForm && HighProductsServe(shape, shift);
    return plan;
}

TPlan PlanPlain(std::span<const std::int32_t> taps, const TPlainCall& call, TWidthBodies bodies) {
    if (!bodies.vectors) {
        switch (call.slot) {
            case TPlainSlot::kUnit:
                return Routed(TRoute::kScalar, TFinish{TFinishKind::kAdd});
            case TPlainSlot::kShift:
                return Routed(TRoute::kScalar,
                              TFinish{TFinishKind::kShiftWide, call.shift, call.bias});
            case TPlainSlot::kDivide:
                return Routed(TRoute::kScalar,
                              TFinish{TFinishKind::kDivide, 0, call.bias, call.divisor});
        }
    }
    const TSumRange range = SumRangeOf(taps);
    switch (call.slot) {
        case TPlainSlot::kUnit:
            if (auto plan = ShiftedWordSums(taps, range, 0, 0, bodies)) return *plan;
            return WideFinish(range, TFinish{TFinishKind::kAdd});
        case TPlainSlot::kShift:
            if (auto plan = ShiftedWordSums(taps, range, static_cast<std::uint32_t>(call.shift),
                                            call.bias, bodies)) {
                return *plan;
            }
            return WideFinish(range, TFinish{TFinishKind::kShiftWide, call.shift, call.bias});
        case TPlainSlot::kDivide:
            break;
    }
    return PlainDivide(taps, range, call.divisor, call.bias, bodies);
}

TPlan PlanGaussianBlur(bool packed, TWidthBodies bodies) {
    if (!bodies.vectors) return Routed(packed ? TRoute::kEmulation : TRoute::kScalar);
    return Routed(TRoute::kBlur121, TFinish{TFinishKind::kShift, 4, 0});
}

TPlan PlanSharpen(bool packed, TWidthBodies bodies) {
    if (!bodies.vectors) return Routed(packed ? TRoute::kEmulation : TRoute::kScalar);
    return Routed(TRoute::kSharpen);
}

std::string_view RouteName(TRoute route) {
    switch (route) {
        case TRoute::kEmulation:
            return "emulation";
        case TRoute::kScalar:
            return "scalar";
        case TRoute::kCopy:
            return "copy";
        case TRoute::kByteDifference:
            return "byte-difference";
        case TRoute::kFillBias:
            return "fill-bias";
        case TRoute::kLaneSteps:
            return "lane-steps";
        case TRoute::kEveryTapExact:
            return "every-tap-exact";
        case TRoute::kArrangement:
            return "arrangement";
        case TRoute::kSeparable:
            return "separable";
        case TRoute::kFewTaps:
            return "few-taps";
        case TRoute::kRowSumRing:
            return "row-sum-ring";
        case TRoute::kWordSums:
            return "word-sums";
        case TRoute::kWordSumsDivided:
            return "word-sums-divided";
        case TRoute::kSeparableWords:
            return "separable-words";
        case TRoute::kWordSumsWidened:
            return "word-sums-widened";
        case TRoute::kWideSums:
            return "wide-sums";
        case TRoute::kBlur121:
            return "blur-121";
        case TRoute::kSharpen:
            return "sharpen";
        case TRoute::kBoxAndCentre:
            return "box-and-centre";
        case TRoute::kCrossAndCentre:
            return "cross-and-centre";
        case TRoute::kRowsAndCentre:
            return "rows-and-centre";
    }
    return "unknown";
}

namespace {

std::string FinishText(const TFinish& finish) {
    const std::string bias = " bias=" + std::to_string(finish.bias);
    switch (finish.kind) {
        case TFinishKind::kAsIs:
            return "as-is";
        case TFinishKind::kShift:
            return "shift=" + std::to_string(finish.shift) + bias;
        case TFinishKind::kShiftRows:
            return "shift-rows=" + std::to_string(finish.shift) + bias;
        case TFinishKind::kReciprocal:
            return "reciprocal=" + std::to_string(finish.multiplier) + ">>" +
                   std::to_string(16 + finish.shift) + bias;
        case TFinishKind::kAdd:
            return "add" + bias;
        case TFinishKind::kSubtractFrom:
            return "subtract-from" + bias;
        case TFinishKind::kShiftWide:
            return "shift-wide=" + std::to_string(finish.shift) + bias;
        case TFinishKind::kDivide:
            return "divide=" + std::to_string(finish.divisor) + bias;
    }
    return "unknown";
}

}  // namespace

bool StreamsOutput(TRoute route, const TOutputLayout& layout) {
    return route == TRoute::kRowSumRing && layout.cacheBytes != 0 &&
           layout.bytes > layout.cacheBytes && layout.vectorBytes != 0 &&
           layout.rowBytes % layout.vectorBytes == 0;
}

bool GroupsRows(const TPlan& plan, const TWidthBodies& bodies, const TOutputLayout& layout) {
    return plan.route == TRoute::kRowSumRing && plan.shape >= 0 && bodies.joinedSides &&
           layout.cacheBytes != 0 && layout.bytes > layout.cacheBytes / 4;
}

TPlan WithLayout(TPlan plan, const TWidthBodies& bodies, const TOutputLayout& layout) {
    plan.grouped = GroupsRows(plan, bodies, layout);
    plan.streamed = !plan.grouped && StreamsOutput(plan.route, layout);
    return plan;
}

std::string Describe(const TPlan& plan) {
    std::string text(RouteName(plan.route));
    if (plan.route == TRoute::kArrangement) text += " arrangement=" + std::to_string(plan.shape);
    if (plan.route == TRoute::kRowsAndCentre) text += " pattern=" + std::to_string(plan.shape);
    if (plan.route == TRoute::kSeparable && plan.outerOnes) text += " outer-ones";
    if (plan.route == TRoute::kBoxAndCentre || plan.route == TRoute::kCrossAndCentre) {
        const auto kind = static_cast<TapKind>(plan.shape);
        text += kind == TapKind::kAdd        ? " neighbours-add"
                : kind == TapKind::kSubtract ? " neighbours-subtract"
                                             : " neighbours-multiply";
    }
    if (plan.route == TRoute::kRowSumRing) {
        if (plan.mirrored) text += " mirrored";
        if (plan.separable) text += " separable";
        if (plan.shape >= 0) text += " preset-shape=" + std::to_string(plan.shape);
        if (plan.highProducts) text += " high-products";
        if (plan.outerOnes) text += " outer-ones";
        if (plan.streamed) text += " streamed";
        if (plan.grouped) text += " grouped";
    }
    if (plan.route == TRoute::kSeparableWords) {
        if (plan.outerOnes) text += " outer-ones";
        text += " pre-shift=" + std::to_string(plan.preShift);
    }
    return text + "; " + FinishText(plan.finish);
}

}  // namespace orvane::plan
