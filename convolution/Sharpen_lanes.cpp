// The sharpen filter's vector bodies, once per width, and the fill of its slot. Packed:
// SharpenMMX, reference SharpenLaneEmulation; plain: reference SharpenPlain.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convolution/Sharpen_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "convolution/Sharpen.h"
#include "convolution/dispatch/Frame.h"
#include "convolution/dispatch/Lanes.h"
#include "convolution/lanes/Cross-inl.h"
#include "convolution/lanes/Pixels-inl.h"
#include "convolution/lanes/Taps-inl.h"
#include "convolution/lanes/Walk-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

#if ORVANE_LANE_BODIES

// Per lane: 5 * centre (at most 1275), then unsigned saturating subtraction of the left,
// right, above and below neighbours in that order, then the saturating pack. A lane that
// reaches 0 stays 0 (every later step subtracts more), so this is 5c - l - r - a - b limited
// to 0..255: the exact sum, -1020..1275, packed with signed saturation, which is the HP1 high
// pass's unit form. Its body, the cross around a centre (lanes/Cross-inl.h), serves: output rows
// in groups of eight sharing the centre columns (27.6 AVX2 instructions per vector with rows in
// pairs, docs/bench.md).
void SharpenBand(TBitmap32& destination, const TBitmap32& source, TBand band) {
    const plan::TCrossAndCentre hp1{true, -1, 5};
    FilterCross<TapKind::kSubtract>(
        destination, source, hp1, [](V16 sum) { return sum; }, band);
}

void SharpenPackedLanes(TBitmap32& destination, const TBitmap32& source) {
    FilterFramed<1>(destination, source, true,
                    [&](TBand band) { SharpenBand(destination, source, band); });
}

// The plain sharpen is the packed one's result (below); it adds no notification of its own.
void SharpenPlainLanes(TBitmap32& destination, const TBitmap32& source) {
    FilterFramed<1>(destination, source, false,
                    [&](TBand band) { SharpenBand(destination, source, band); });
}

// This width's bodies in the family's slots, each behind the guard. The plain sharpen is the
// catalogue's "HP1 high pass" in 32 bits, whose sums stay within -1020..1275 and are limited:
// the packed body's result, which serves both.
void SharpenLanes(TFormKind kind, TVariantTable& table) {
    table.SharpenProc = kind == TFormKind::kPacked
                            ? Guarded<&SharpenPackedLanes, &SharpenLaneEmulation, &TooNarrow<1>>
                            : Guarded<&SharpenPlainLanes, &SharpenPlain, &TooNarrow<1>>;
}

#else
// Highway's one-lane target and its emulation add nothing: the routines without vectors stay.
void SharpenLanes(TFormKind, TVariantTable&) {}
#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvane {

HWY_EXPORT(SharpenLanes);

void FillSharpen(TTarget target, TVariantTable& table) {
    table.SharpenProc =
        target.kind == TFormKind::kPacked ? Guarded<&SharpenLaneEmulation> : Guarded<&SharpenPlain>;
    FillWidth(HWY_DISPATCH_TABLE(SharpenLanes), target, table);
}

}  // namespace orvane
#endif
