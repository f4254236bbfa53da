// The sharpen filter's vector bodies, once per width, and the fill of its slot. Packed:
// SharpenMMX, reference SharpenLaneEmulation; plain: reference SharpenPlain.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convolution/Sharpen_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "convolution/Frame.h"
#include "convolution/Lanes-inl.h"
#include "convolution/Lanes.h"
#include "convolution/PlainLanes-inl.h"
#include "convolution/Sharpen.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR

// Per lane: 5 * centre (at most 1275), then unsigned saturating subtraction of the left,
// right, above and below neighbours in that order, then the saturating pack. A lane that
// reaches 0 stays 0, so this is 5c - l - r - a - b limited to 0..255.
void SharpenPackedLanes(TBitmap32& destination, const TBitmap32& source) {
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

// The plain sharpen's sums stay within -1020..1275: the 3x3 unit body on the catalogue's
// "HP1 high pass", limited.
void SharpenPlainLanes(TBitmap32& destination, const TBitmap32& source) {
    PlainUnit(destination, source, Filters3x3[7], 9);
}

// This width's bodies in the family's slots, each behind the guard.
void SharpenLanes(TFormKind kind, TVariantTable& table) {
    table.SharpenProc = kind == TFormKind::kPacked
                            ? Guarded<&SharpenPackedLanes, &SharpenLaneEmulation, &TooNarrow<1>>
                            : Guarded<&SharpenPlainLanes, &SharpenPlain, &TooNarrow<1>>;
}

#else
// Highway's one-lane target adds nothing: the routines without vectors stay.
void SharpenLanes(TFormKind, TVariantTable&) {}
#endif  // HWY_TARGET != HWY_SCALAR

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
