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
// rows go in pairs so that the four source rows under a pair are each summed once. The sums
// run over whole 16-bit words and over the odd bytes (LoadWords): the words' sum less 256
// times the odd bytes' is the even bytes' sum modulo 2^16, exact as it is at most 4080, so the
// even bytes need no mask.

// a + 2 b + c, for a row's neighbours and for the row sums above, at and below a pixel.
HWY_INLINE V16 Sum121(V16 a, V16 b, V16 c) {
    return hn::Add(hn::Add(a, c), hn::Add(b, b));
}

// left + 2 centre + right of one source row, over the words and over the odd bytes.
HWY_INLINE void RowSum121(const TColor32* left, V16& words, V16& odd) {
    V16 lWords, lOdd, cWords, cOdd, rWords, rOdd;
    LoadWords(left, lWords, lOdd);
    LoadWords(left + 1, cWords, cOdd);
    LoadWords(left + 2, rWords, rOdd);
    words = Sum121(lWords, cWords, rWords);
    odd = Sum121(lOdd, cOdd, rOdd);
}

// Row sums above, at and below, as (words, odd) pairs in that order.
HWY_INLINE void StoreBlurred(V16 aboveWords, V16 aboveOdd, V16 midWords, V16 midOdd, V16 belowWords,
                             V16 belowOdd, TColor32* out) {
    const V16 odd = Sum121(aboveOdd, midOdd, belowOdd);
    const V16 even = hn::Sub(Sum121(aboveWords, midWords, belowWords), hn::ShiftLeft<8>(odd));
    // At most 4080 >> 4 = 255: the pack's saturation never acts.
    StorePacked(hn::ShiftRight<4>(even), hn::ShiftRight<4>(odd), out);
}

void GaussianBlurPackedLanes(TBitmap32& destination, const TBitmap32& source) {
    if (!CopyAndCheckSize(destination, source, 3)) return;
    const std::int32_t height = source.Height();
    const std::int32_t interior = source.Width() - 2;
    const std::int32_t step = PixelsPerVector();
    std::int32_t y = 1;
    // Row pointers once per row pair: stores through the destination's bytes may alias the
    // bitmap's fields, which the compiler would otherwise read again for every vector.
    for (; y + 2 < height; y += 2) {
        const TColor32* above = source.RowPointer(y - 1);
        const TColor32* mid = source.RowPointer(y);
        const TColor32* below = source.RowPointer(y + 1);
        const TColor32* next = source.RowPointer(y + 2);
        TColor32* out0 = destination.RowPointer(y);
        TColor32* out1 = destination.RowPointer(y + 1);
        ForEachVectorIn(
            interior, step, [&](std::int32_t i) __attribute__((always_inline)) {
                V16 w0, o0, w1, o1, w2, o2, w3, o3;
                RowSum121(above + i, w0, o0);
                RowSum121(mid + i, w1, o1);
                RowSum121(below + i, w2, o2);
                RowSum121(next + i, w3, o3);
                StoreBlurred(w0, o0, w1, o1, w2, o2, out0 + 1 + i);
                StoreBlurred(w1, o1, w2, o2, w3, o3, out1 + 1 + i);
            });
    }
    if (y + 1 < height) {
        const TColor32* above = source.RowPointer(y - 1);
        const TColor32* mid = source.RowPointer(y);
        const TColor32* below = source.RowPointer(y + 1);
        TColor32* out = destination.RowPointer(y);
        ForEachVectorIn(
            interior, step, [&](std::int32_t i) __attribute__((always_inline)) {
                V16 w0, o0, w1, o1, w2, o2;
                RowSum121(above + i, w0, o0);
                RowSum121(mid + i, w1, o1);
                RowSum121(below + i, w2, o2);
                StoreBlurred(w0, o0, w1, o1, w2, o2, out + 1 + i);
            });
    }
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
