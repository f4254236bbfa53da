// The Gaussian blur's vector bodies, once per width, and the fill of its slot. Packed:
// GaussianBlurMMX, reference GaussianBlurLaneEmulation; plain: reference GaussianBlurPlain.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convolution/GaussianBlur_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstdint>

#include "convolution/GaussianBlur.h"
#include "convolution/dispatch/Frame.h"
#include "convolution/dispatch/Lanes.h"
#include "convolution/lanes/Blur121-inl.h"
#include "convolution/lanes/Pixels-inl.h"
#include "convolution/lanes/Taps-inl.h"
#include "convolution/lanes/Walk-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

#if ORVANE_LANE_BODIES

void GaussianBlurPackedLanes(TBitmap32& destination, const TBitmap32& source) {
    FilterFramed<1>(destination, source, true,
                    [&](TBand band) { GaussianBlurBand(destination, source, band); });
}

// The plain blur is the packed one's result (below); it adds no notification of its own.
void GaussianBlurPlainLanes(TBitmap32& destination, const TBitmap32& source) {
    FilterFramed<1>(destination, source, false,
                    [&](TBand band) { GaussianBlurBand(destination, source, band); });
}

// This width's bodies in the family's slots, each behind the guard. The plain blur's 32-bit
// sum is at most 4080, so its shift by 4 lies in 0..255 and is the packed body's result, which
// serves both.
void GaussianBlurLanes(TFormKind kind, TVariantTable& table) {
    table.GaussianBlurProc =
        kind == TFormKind::kPacked
            ? Guarded<&GaussianBlurPackedLanes, &GaussianBlurLaneEmulation, &TooNarrow<1>>
            : Guarded<&GaussianBlurPlainLanes, &GaussianBlurPlain, &TooNarrow<1>>;
}

#else
// Highway's one-lane target and its emulation add nothing: the routines without vectors stay.
void GaussianBlurLanes(TFormKind, TVariantTable&) {}
#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvane {

HWY_EXPORT(GaussianBlurLanes);

void FillGaussianBlur(TTarget target, TVariantTable& table) {
    table.GaussianBlurProc = target.kind == TFormKind::kPacked ? Guarded<&GaussianBlurLaneEmulation>
                                                               : Guarded<&GaussianBlurPlain>;
    FillWidth(HWY_DISPATCH_TABLE(GaussianBlurLanes), target, table);
}

}  // namespace orvane
#endif
