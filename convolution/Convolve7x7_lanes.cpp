// The 7x7 divide's vector body, once per width (lanes/PlainRoutes-inl.h), and the fill of its slot.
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
#include "convolution/lanes/Taps-inl.h"
#include "convolution/lanes/Walk-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

#if ORVANE_LANE_BODIES

// This width's bodies in the family's slots, each behind the guard.
void Convolve7x7Lanes(TFormKind, TVariantTable& table) {
    table.Convolve7x7DivideProc = Guarded<&PlainDivide<&Convolve7x7Divide, TConvolutionKernel7x7>,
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
