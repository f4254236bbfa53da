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

// left + 2 centre + right of one source row, both halves.
HWY_INLINE Lanes2 RowSum121(const TColor32* left) {
    const Lanes2 l = LoadPixels(left);
    const Lanes2 c = LoadPixels(left + 1);
    const Lanes2 r = LoadPixels(left + 2);
    return {hn::Add(hn::Add(l.even, r.even), hn::ShiftLeft<1>(c.even)),
            hn::Add(hn::Add(l.odd, r.odd), hn::ShiftLeft<1>(c.odd))};
}

HWY_INLINE void StoreBlurred(const Lanes2& above, const Lanes2& mid, const Lanes2& below,
                             TColor32* out) {
    const V16 even = hn::Add(hn::Add(above.even, below.even), hn::ShiftLeft<1>(mid.even));
    const V16 odd = hn::Add(hn::Add(above.odd, below.odd), hn::ShiftLeft<1>(mid.odd));
    StorePixels(hn::ShiftRight<4>(even), hn::ShiftRight<4>(odd), out);
}

void GaussianBlurPackedLanes(TBitmap32& destination, const TBitmap32& source) {
    if (!CopyAndCheckSize(destination, source, 3)) return;
    const auto rowSum = [&](std::int32_t x, std::int32_t y) {
        return RowSum121(source.PixelPointer(x - 1, y));
    };
    ForEachInteriorVectorInRowPairs(
        source.Width(), source.Height(), 1,
        [&](std::int32_t x, std::int32_t y) {
            const Lanes2 r0 = rowSum(x, y - 1);
            const Lanes2 r1 = rowSum(x, y);
            const Lanes2 r2 = rowSum(x, y + 1);
            const Lanes2 r3 = rowSum(x, y + 2);
            StoreBlurred(r0, r1, r2, destination.PixelPointer(x, y));
            StoreBlurred(r1, r2, r3, destination.PixelPointer(x, y + 1));
        },
        [&](std::int32_t x, std::int32_t y) {
            StoreBlurred(rowSum(x, y - 1), rowSum(x, y), rowSum(x, y + 1),
                         destination.PixelPointer(x, y));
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
