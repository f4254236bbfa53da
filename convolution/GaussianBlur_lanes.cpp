// The lane body of GaussianBlurMMX, once per vector width. Plain twin: GaussianBlurPlain;
// reference: GaussianBlurLaneEmulation.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convolution/GaussianBlur_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "convolution/Frame.h"
#include "convolution/GaussianBlur.h"
#include "convolution/Lanes-inl.h"
#include "convolution/Lanes.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR

// Per lane: the nine weighted neighbours (1 2 1 / 2 4 2 / 1 2 1) summed, then a logical shift
// by 4 and the saturating pack. No lane can leave 0..4080, so the saturating adds and 16-bit
// products of the packed form are exact here and plain adds and shifts give the same lanes.
void GaussianBlurLanes(TBitmap32& destination, const TBitmap32& source) {
    if (source.Width() - 2 < PixelsPerVector()) {
        return GaussianBlurLaneEmulation(destination, source);
    }
    if (!CopyAndCheckSize(destination, source, 3)) return;
    ForEachInteriorVector(source.Width(), source.Height(), 1, [&](std::int32_t x, std::int32_t y) {
        const auto row = [&](std::int32_t dy, V16& even, V16& odd) {
            const TColor32* p = source.PixelPointer(x - 1, y + dy);
            const Lanes2 left = LoadPixels(p);
            const Lanes2 centre = LoadPixels(p + 1);
            const Lanes2 right = LoadPixels(p + 2);
            even = hn::Add(hn::Add(left.even, right.even), hn::ShiftLeft<1>(centre.even));
            odd = hn::Add(hn::Add(left.odd, right.odd), hn::ShiftLeft<1>(centre.odd));
        };
        V16 aboveEven, aboveOdd, midEven, midOdd, belowEven, belowOdd;
        row(-1, aboveEven, aboveOdd);
        row(0, midEven, midOdd);
        row(1, belowEven, belowOdd);
        const V16 even =
            hn::Add(hn::Add(aboveEven, belowEven), hn::ShiftLeft<1>(midEven));
        const V16 odd = hn::Add(hn::Add(aboveOdd, belowOdd), hn::ShiftLeft<1>(midOdd));
        StorePixels(hn::ShiftRight<4>(even), hn::ShiftRight<4>(odd),
                    destination.PixelPointer(x, y));
    });
    destination.NotifyChanged();
}

#endif  // HWY_TARGET != HWY_SCALAR

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvane {

void AddGaussianBlurLanes(LaneTarget target, TLaneRoutines& routines) {
    routines.gaussianBlur = ORVANE_CHOOSE_LANES(target, GaussianBlurLanes);
}

}  // namespace orvane
#endif
