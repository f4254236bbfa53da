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
// reaches 0 stays 0 (every later step subtracts more), so this is 5c - l - r - a - b limited
// to 0..255: the exact sum, -1020..1275, packed with signed saturation. The sums run over whole
// 16-bit words and over the odd bytes (LoadWords): the words' sum less 256 times the odd
// bytes' is the even bytes' sum modulo 2^16, exact as it fits in 16 bits, so the even bytes
// need no mask. Output rows go in pairs, sharing the loads of the rows between them.

// 5 c - (l + r + a + b), for the words and for the odd bytes alike.
HWY_INLINE V16 Sharpened(V16 c, V16 l, V16 r, V16 a, V16 b) {
    return hn::Sub(hn::Add(c, hn::ShiftLeft<2>(c)), hn::Add(hn::Add(l, r), hn::Add(a, b)));
}

// The sharpened pixels at `centre`, with a and b the centres above and below.
HWY_INLINE void StoreSharpened(const TColor32* centre, V16 cWords, V16 cOdd, V16 aWords, V16 aOdd,
                               V16 bWords, V16 bOdd, TColor32* out) {
    V16 lWords, lOdd, rWords, rOdd;
    LoadWords(centre - 1, lWords, lOdd);
    LoadWords(centre + 1, rWords, rOdd);
    const V16 odd = Sharpened(cOdd, lOdd, rOdd, aOdd, bOdd);
    const V16 even =
        hn::Sub(Sharpened(cWords, lWords, rWords, aWords, bWords), hn::ShiftLeft<8>(odd));
    StorePacked(even, odd, out);
}

void SharpenPackedLanes(TBitmap32& destination, const TBitmap32& source) {
    if (!CopyAndCheckSize(destination, source, 3)) return;
    const std::int32_t height = source.Height();
    const std::int32_t interior = source.Width() - 2;
    const std::int32_t step = PixelsPerVector();
    std::int32_t y = 1;
    // Row pointers once per row pair: stores through the destination's bytes may alias the
    // bitmap's fields, which the compiler would otherwise read again for every vector.
    for (; y + 2 < height; y += 2) {
        const TColor32* above = source.RowPointer(y - 1) + 1;
        const TColor32* mid = source.RowPointer(y) + 1;
        const TColor32* below = source.RowPointer(y + 1) + 1;
        const TColor32* next = source.RowPointer(y + 2) + 1;
        TColor32* out0 = destination.RowPointer(y) + 1;
        TColor32* out1 = destination.RowPointer(y + 1) + 1;
        ForEachVectorIn(
            interior, step, [&](std::int32_t i) __attribute__((always_inline)) {
                V16 w0, o0, w1, o1, w2, o2, w3, o3;
                LoadWords(above + i, w0, o0);
                LoadWords(mid + i, w1, o1);
                LoadWords(below + i, w2, o2);
                LoadWords(next + i, w3, o3);
                StoreSharpened(mid + i, w1, o1, w0, o0, w2, o2, out0 + i);
                StoreSharpened(below + i, w2, o2, w1, o1, w3, o3, out1 + i);
            });
    }
    if (y + 1 < height) {
        const TColor32* above = source.RowPointer(y - 1) + 1;
        const TColor32* mid = source.RowPointer(y) + 1;
        const TColor32* below = source.RowPointer(y + 1) + 1;
        TColor32* out = destination.RowPointer(y) + 1;
        ForEachVectorIn(
            interior, step, [&](std::int32_t i) __attribute__((always_inline)) {
                V16 w0, o0, w1, o1, w2, o2;
                LoadWords(above + i, w0, o0);
                LoadWords(mid + i, w1, o1);
                LoadWords(below + i, w2, o2);
                StoreSharpened(mid + i, w1, o1, w0, o0, w2, o2, out + i);
            });
    }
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
