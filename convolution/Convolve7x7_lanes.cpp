// The 7x7 divide's vector bodies, once per width (lanes/PlainRoutes-inl.h, and the ring of row
// sums for separable kernels), and the fill of its slot.
// Reference: Convolve7x7Divide. There is no packed form: both kinds take the plain routine.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convolution/Convolve7x7_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "convolution/Convolve7x7.h"
#include "convolution/dispatch/Frame.h"
#include "convolution/dispatch/Lanes.h"
#include "convolution/lanes/Pixels-inl.h"
#include "convolution/lanes/PlainRoutes-inl.h"
#include "convolution/lanes/RowSumRing-inl.h"
#include "convolution/lanes/Taps-inl.h"
#include "convolution/lanes/Walk-inl.h"
#include "convolution/plan/SeparableSums.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

#if ORVANE_LANE_BODIES

// The separable kernels whose sums exceed 16 bits (the binomial's, over 4096): over the ring of
// row sums, each source row's base sums formed once, their sums finished in two 16-bit parts.
// Where the plan found outer ones (base and factors mirrored, their outer taps 1), mirrored
// columns and rows share a multiply and the outer pairs take none; other kernels multiply every
// tap and row.
struct SeparableRing {
    static void Filter(const plan::TPlan& plan, TBitmap32& destination, const TBitmap32& source,
                       const std::int32_t* taps, TBand band) {
        if (plan.route != plan::TRoute::kSeparableWords) return;
        const auto sums = plan::SeparableSumsOf<7>(std::span(taps, 49));
        const plan::TRowShape<3> shape = plan::RowShapeOf(*sums);
        const plan::TFinish& finish = plan.finish;
        constexpr auto kSplit = ExactFinish::kSplitShift;
        if (plan.outerOnes) {
            return FilterExact<3, kSplit, true, plan::kEveryClassTapMultiplied, 0,
                               plan::TDerivedClass{}, true>(destination, source, shape,
                                                            finish.shift, finish.bias, false,
                                                            plan.streamed, band, plan.preShift);
        }
        FilterExact<3, kSplit, false>(destination, source, shape, finish.shift, finish.bias, false,
                                      plan.streamed, band, plan.preShift);
    }
};

// This width's bodies in the family's slots, each behind the guard.
void Convolve7x7Lanes(TFormKind, TVariantTable& table) {
    table.Convolve7x7DivideProc =
        Guarded<&PlainDivide<&Convolve7x7Divide, TConvolutionKernel7x7, SeparableRing>,
                &Convolve7x7Divide, &TooNarrow<3>>;
}

#else
// Highway's one-lane target and its emulation add nothing: the routines without vectors stay.
void Convolve7x7Lanes(TFormKind, TVariantTable&) {}
#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvane {

HWY_EXPORT(Convolve7x7Lanes);

void FillConvolve7x7(TTarget target, TVariantTable& table) {
    table.Convolve7x7DivideProc = Guarded<&Convolve7x7Divide>;
    FillWidth(HWY_DISPATCH_TABLE(Convolve7x7Lanes), target, table);
}

}  // namespace orvane
#endif
