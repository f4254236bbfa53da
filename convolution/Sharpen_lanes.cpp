// The lane body of SharpenMMX, once per vector width. Plain twin: SharpenPlain; reference:
// SharpenLaneEmulation.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convolution/Sharpen_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "convolution/Frame.h"
#include "convolution/Lanes-inl.h"
#include "convolution/Lanes.h"
#include "convolution/Sharpen.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR

// Per lane: 5 * centre (at most 1275), then unsigned saturating subtraction of the left,
// right, above and below neighbours in that order, then the saturating pack. A lane that
// reaches 0 stays 0, so this is 5c - l - r - a - b limited to 0..255.
void SharpenLanes(TBitmap32& destination, const TBitmap32& source) {
    if (source.Width() - 2 < PixelsPerVector()) return SharpenLaneEmulation(destination, source);
    if (!CopyAndCheckSize(destination, source, 3)) return;
    const DU16 du;
    const D16 d;
    ForEachInteriorVector(source.Width(), source.Height(), 1, [&](std::int32_t x, std::int32_t y) {
        const TColor32* centre = source.PixelPointer(x, y);
        V16 cEven, cOdd, lEven, lOdd, rEven, rOdd, aEven, aOdd, bEven, bOdd;
        LoadPixels(centre, cEven, cOdd);
        LoadPixels(centre - 1, lEven, lOdd);
        LoadPixels(centre + 1, rEven, rOdd);
        LoadPixels(source.PixelPointer(x, y - 1), aEven, aOdd);
        LoadPixels(source.PixelPointer(x, y + 1), bEven, bOdd);
        const auto sharpen = [&](V16 v, V16 l, V16 r, V16 a, V16 b) {
            auto acc = hn::BitCast(du, hn::Add(hn::ShiftLeft<2>(v), v));
            acc = hn::SaturatedSub(acc, hn::BitCast(du, l));
            acc = hn::SaturatedSub(acc, hn::BitCast(du, r));
            acc = hn::SaturatedSub(acc, hn::BitCast(du, a));
            acc = hn::SaturatedSub(acc, hn::BitCast(du, b));
            return hn::BitCast(d, acc);
        };
        StorePixels(sharpen(cEven, lEven, rEven, aEven, bEven),
                    sharpen(cOdd, lOdd, rOdd, aOdd, bOdd), destination.PixelPointer(x, y));
    });
    destination.NotifyChanged();
}

#endif  // HWY_TARGET != HWY_SCALAR

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvane {

void AddSharpenLanes(LaneTarget target, TLaneRoutines& routines) {
    routines.sharpen = ORVANE_CHOOSE_LANES(target, SharpenLanes);
}

}  // namespace orvane
#endif
