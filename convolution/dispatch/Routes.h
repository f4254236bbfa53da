// Which body a call reaches: the slot the dispatcher picks, the kind and width that serve it,
// and the plan of its routine (plan/Plan.h). What a caller, a test or the console asks instead
// of reading the bodies.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "convolution/Kernels.h"
#include "convolution/dispatch/Variants.h"
#include "convolution/plan/Plan.h"

namespace orvane {

// The divisor's class, which picks the slot: the unit slot for divisor 1 without bias, the shift
// slot for a single set bit (or 0; INT_MIN shifts by 31), the divide slot for everything else.
enum class TDivisorSlot : std::uint8_t { kUnit, kShift, kDivide };
struct TDivisorClass {
    TDivisorSlot slot;
    std::int32_t shift;  // kShift
};
TDivisorClass ClassifyDivisor(std::int32_t divisor, std::int32_t bias) noexcept;

// What a width has bodies for; none where the target has no vectors or is not compiled in.
plan::TWidthBodies BodiesOf(TTarget target) noexcept;

struct TCallRoute {
    std::string_view slot;  // "Convolve3x3ShiftProc"
    TTarget target;         // the kind and width of the routine in that slot
    plan::TPlan plan;
};

// Through a table built for `form` (BuildVariantTable), on a source `imageWidth` pixels wide:
// an interior narrower than one vector goes to the routine without vectors, as the guard sends it.
inline constexpr std::int32_t kAnyWidth = std::numeric_limits<std::int32_t>::max();
TCallRoute RouteOfConvolve3x3(const TConvolutionForm& form, const TConvolutionKernel3x3& kernel,
                              std::int32_t bias, std::int32_t imageWidth = kAnyWidth);
TCallRoute RouteOfConvolve5x5(const TConvolutionForm& form, const TConvolutionKernel5x5& kernel,
                              std::int32_t bias, std::int32_t imageWidth = kAnyWidth);
TCallRoute RouteOfConvolve7x7(const TConvolutionForm& form, const TConvolutionKernel7x7& kernel,
                              std::int32_t bias, std::int32_t imageWidth = kAnyWidth);
TCallRoute RouteOfGaussianBlur(const TConvolutionForm& form, std::int32_t imageWidth = kAnyWidth);
TCallRoute RouteOfSharpen(const TConvolutionForm& form, std::int32_t imageWidth = kAnyWidth);

// The plan of one slot's routine in a table built for one target (VariantTableFor); the
// divide slots are plain on every target.
plan::TPlan PlanOfConvolve3x3(TTarget target, TDivisorSlot slot,
                              const TConvolutionKernel3x3& kernel, std::int32_t shift,
                              std::int32_t bias);
plan::TPlan PlanOfConvolve5x5(TTarget target, TDivisorSlot slot,
                              const TConvolutionKernel5x5& kernel, std::int32_t shift,
                              std::int32_t bias);

}  // namespace orvane
