// The Gaussian blur's vector bodies, once per width, and the fill of its slot. Packed:
// GaussianBlurMMX, reference GaussianBlurLaneEmulation; plain: reference GaussianBlurPlain.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convolution/GaussianBlur_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "convolution/Frame.h"
#include "convolution/GaussianBlur.h"
#include "convolution/Lanes-inl.h"
#include "convolution/Lanes.h"
#include "convolution/PlainLanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR

// Per lane: the nine weighted neighbours (1 2 1 / 2 4 2 / 1 2 1) summed, then a logical shift
// by 4 and the saturating pack. No lane can leave 0..4080, so the saturating adds and 16-bit
// products of the packed form are exact here and plain adds and shifts give the same lanes;
// the sum may then be formed as the vertical 1 2 1 of horizontal 1 2 1 row sums, and output
// rows go in pairs so that the four source rows under a pair are each summed once.

// a + 2 b + c, for a row's neighbours and for the row sums above, at and below a pixel.
HWY_INLINE V16 Sum121(V16 a, V16 b, V16 c) {
    return hn::Add(hn::Add(a, c), hn::ShiftLeft<1>(b));
}

// left + 2 centre + right of one source row, both halves.
HWY_INLINE void RowSum121(const TColor32* left, V16& even, V16& odd) {
    V16 lEven, lOdd, cEven, cOdd, rEven, rOdd;
    LoadPixels(left, lEven, lOdd);
    LoadPixels(left + 1, cEven, cOdd);
    LoadPixels(left + 2, rEven, rOdd);
    even = Sum121(lEven, cEven, rEven);
    odd = Sum121(lOdd, cOdd, rOdd);
}

// Row sums above, at and below, as (even, odd) pairs in that order.
HWY_INLINE void StoreBlurred(V16 aboveEven, V16 aboveOdd, V16 midEven, V16 midOdd, V16 belowEven,
                             V16 belowOdd, TColor32* out) {
    StorePixels(hn::ShiftRight<4>(Sum121(aboveEven, midEven, belowEven)),
                hn::ShiftRight<4>(Sum121(aboveOdd, midOdd, belowOdd)), out);
}

void GaussianBlurPackedLanes(TBitmap32& destination, const TBitmap32& source) {
    if (!CopyAndCheckSize(destination, source, 3)) return;
    const auto rowSum = [&](std::int32_t x, std::int32_t y, V16& even, V16& odd) {
        RowSum121(source.PixelPointer(x - 1, y), even, odd);
    };
    ForEachInteriorVectorInRowPairs(
        source.Width(), source.Height(), 1,
        [&](std::int32_t x, std::int32_t y) {
            V16 e0, o0, e1, o1, e2, o2, e3, o3;
            rowSum(x, y - 1, e0, o0);
            rowSum(x, y, e1, o1);
            rowSum(x, y + 1, e2, o2);
            rowSum(x, y + 2, e3, o3);
            StoreBlurred(e0, o0, e1, o1, e2, o2, destination.PixelPointer(x, y));
            StoreBlurred(e1, o1, e2, o2, e3, o3, destination.PixelPointer(x, y + 1));
        },
        [&](std::int32_t x, std::int32_t y) {
            V16 e0, o0, e1, o1, e2, o2;
            rowSum(x, y - 1, e0, o0);
            rowSum(x, y, e1, o1);
            rowSum(x, y + 1, e2, o2);
            StoreBlurred(e0, o0, e1, o1, e2, o2, destination.PixelPointer(x, y));
        });
    destination.NotifyChanged();
}

// The plain blur's 32-bit sum is at most 4080, so the general weighted sum shifted right by 4
// is exactly this blur: the 3x3 shift body on the catalogue's "Gaussian low pass".
void GaussianBlurPlainLanes(TBitmap32& destination, const TBitmap32& source) {
    PlainShift(destination, source, Filters3x3[5], 9, 4, 0);
}

// This width's bodies in the family's slots, each behind the guard.
void GaussianBlurLanes(TFormKind kind, TVariantTable& table) {
    table.GaussianBlurProc =
        kind == TFormKind::kPacked
            ? Guarded<&GaussianBlurPackedLanes, &GaussianBlurLaneEmulation, &TooNarrow<1>>
            : Guarded<&GaussianBlurPlainLanes, &GaussianBlurPlain, &TooNarrow<1>>;
}

#else
// Highway's one-lane target adds nothing: the routines without vectors stay.
void GaussianBlurLanes(TFormKind, TVariantTable&) {}
#endif  // HWY_TARGET != HWY_SCALAR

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
