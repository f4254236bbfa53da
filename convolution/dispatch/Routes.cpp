/*
 * Works out which slot, target and plan a call gets, without filtering anything. For 3x3 and 5x5
 * kernels the divisor and bias are classified first; the class picks the slot name, the slot picks
 * the target within the form, and the target's vector bodies go into the plan together with the
 * taps. The RouteOf functions take an image width and drop the vectors when the image is too
 * narrow, while the PlanOf functions start from a given target and slot and make no width test.
 */
#include "convolution/dispatch/Routes.h"

#include <hwy/targets.h>

#include <algorithm>

#include "convolution/dispatch/Lanes.h"

namespace orvane {

namespace {

// The target that serves the slot of that name in a table built for `form`.
TTarget TargetOfSlot(const TConvolutionForm& form, std::string_view name) {
    for (const TSlot& slot : kSlots) {
        if (slot.name == name) return orvane::TargetOfSlot(form, slot);
    }
    // A name that is not in kSlots gets the plain target, not an error.
    return form.Plain();
}

// The guard's choice: an interior narrower than one vector runs without vectors.
plan::TWidthBodies BodiesFor(TTarget target, std::int32_t imageWidth, std::int32_t radius) {
    const plan::TWidthBodies bodies = BodiesOf(target);
    // A pixel takes 32 bits, so a 256-bit target handles 8 at once. With radius 1, an image 10
    // pixels wide has an interior of 8 and keeps its vectors; at 9 pixels the interior is 7 and it
    // loses them.
    const std::int32_t pixelsPerVector = TargetBits(target) / 32;
    if (!bodies.vectors || imageWidth - 2 * radius < pixelsPerVector) return {};
    return bodies;
}

template <class Kernel>
plan::TPlan PlanOfSquare(TTarget target, TDivisorSlot slot, const Kernel& kernel,
                         std::int32_t shift, std::int32_t bias, plan::TWidthBodies bodies) {
    // Packed plans cover the unit and shift slots only; a divide slot gets a plain plan even when
    // its target is packed.
    const bool packed = target.kind == TFormKind::kPacked && slot != TDivisorSlot::kDivide;
    if (packed) {
        const bool shiftForm = slot == TDivisorSlot::kShift;
        // Decided at compile time, so that each packed planner is compiled only with taps of its
        // own size.
        if constexpr (Kernel{}.taps.size() == 9) {
            return plan::PlanPacked3x3(kernel.taps, shiftForm, shift, bias, bodies);
        } else {
            return plan::PlanPacked5x5(kernel.taps, shiftForm, shift, bias, bodies);
        }
    }
    const plan::TPlainCall call{slot == TDivisorSlot::kUnit    ? plan::TPlainSlot::kUnit
                                : slot == TDivisorSlot::kShift ? plan::TPlainSlot::kShift
                                                               : plan::TPlainSlot::kDivide,
                                shift, kernel.divisor, bias};
    return plan::PlanPlain(kernel.taps, call, bodies);
}

// The dispatcher's slot for the kernel's divisor and the bias, its target, and its plan.
template <class Kernel>
TCallRoute RouteOfSquare(const TConvolutionForm& form, const Kernel& kernel, std::int32_t bias,
                         std::int32_t imageWidth, const std::string_view (&slots)[3]) {
    constexpr int kRadius = Kernel{}.taps.size() == 9 ? 1 : 2;
    const TDivisorClass divisor = ClassifyDivisor(kernel.divisor, bias);
    TCallRoute route;
    // The enum value is the index, so the order of TDivisorSlot and that of the slot name arrays
    // have to change together.
    route.slot = slots[static_cast<std::size_t>(divisor.slot)];  // unit, shift, divide
    route.target = TargetOfSlot(form, route.slot);
    route.plan = PlanOfSquare(route.target, divisor.slot, kernel, divisor.shift, bias,
                              BodiesFor(route.target, imageWidth, kRadius));
    return route;
}

}  // namespace

TDivisorClass ClassifyDivisor(std::int32_t divisor, std::int32_t bias) noexcept {
    if (bias == 0 && divisor == 1) return {TDivisorSlot::kUnit, 0};
    // Equal highest and lowest bits mean that a single bit is set, a power of two: 16 gives shift
    // 4, while 12 has bits 3 and 2 and has to divide. Divisor 1 with a non-zero bias also arrives
    // here and becomes a shift by 0, since the unit routines take no bias.
    const std::int32_t high = HighestBit(divisor);
    if (high == LowestBit(divisor)) return {TDivisorSlot::kShift, high};
    return {TDivisorSlot::kDivide, 0};
}

plan::TWidthBodies BodiesOf(TTarget target) noexcept {
    const std::int64_t bit = HighwayTargetOf(target.width);
    // The same test as in CompiledIndex, so a plan names no vectors for a width that FillWidth
    // would skip.
    if (bit == 0 || (HWY_TARGETS & bit) == 0) return {};
    return plan::BodiesFor(bit);
}

TCallRoute RouteOfConvolve3x3(const TConvolutionForm& form, const TConvolutionKernel3x3& kernel,
                              std::int32_t bias, std::int32_t imageWidth) {
    static constexpr std::string_view kSlotNames[3] = {
        "Convolve3x3UnitProc", "Convolve3x3ShiftProc", "Convolve3x3DivideProc"};
    return RouteOfSquare(form, kernel, bias, imageWidth, kSlotNames);
}

TCallRoute RouteOfConvolve5x5(const TConvolutionForm& form, const TConvolutionKernel5x5& kernel,
                              std::int32_t bias, std::int32_t imageWidth) {
    static constexpr std::string_view kSlotNames[3] = {
        "Convolve5x5UnitProc", "Convolve5x5ShiftProc", "Convolve5x5DivideProc"};
    return RouteOfSquare(form, kernel, bias, imageWidth, kSlotNames);
}

TCallRoute RouteOfConvolve7x7(const TConvolutionForm& form, const TConvolutionKernel7x7& kernel,
                              std::int32_t bias, std::int32_t imageWidth) {
    TCallRoute route;
    route.slot = "Convolve7x7DivideProc";
    // There is one 7x7 slot, so the divisor is not classified: even a divisor of 1 with no bias is
    // planned as a divide.
    route.target = form.Plain();
    const plan::TPlainCall call{plan::TPlainSlot::kDivide, 0, kernel.divisor, bias};
    route.plan = plan::PlanPlain(kernel.taps, call, BodiesFor(route.target, imageWidth, 3));
    return route;
}

TCallRoute RouteOfGaussianBlur(const TConvolutionForm& form, std::int32_t imageWidth) {
    // The plan starts empty because it depends on the target chosen in this same line.
    TCallRoute route{"GaussianBlurProc", TargetOfSlot(form, "GaussianBlurProc"), {}};
    route.plan = plan::PlanGaussianBlur(route.target.kind == TFormKind::kPacked,
                                        BodiesFor(route.target, imageWidth, 1));
    return route;
}

TCallRoute RouteOfSharpen(const TConvolutionForm& form, std::int32_t imageWidth) {
    TCallRoute route{"SharpenProc", TargetOfSlot(form, "SharpenProc"), {}};
    route.plan = plan::PlanSharpen(route.target.kind == TFormKind::kPacked,
                                   BodiesFor(route.target, imageWidth, 1));
    return route;
}

plan::TPlan PlanOfConvolve3x3(TTarget target, TDivisorSlot slot,
                              const TConvolutionKernel3x3& kernel, std::int32_t shift,
                              std::int32_t bias) {
    // The caller states slot and shift itself; ClassifyDivisor is not consulted, so the two should
    // agree with the kernel's divisor.
    return PlanOfSquare(target, slot, kernel, shift, bias, BodiesOf(target));
}

plan::TPlan PlanOfConvolve5x5(TTarget target, TDivisorSlot slot,
                              const TConvolutionKernel5x5& kernel, std::int32_t shift,
                              std::int32_t bias) {
    return PlanOfSquare(target, slot, kernel, shift, bias, BodiesOf(target));
}

}  // namespace orvane
