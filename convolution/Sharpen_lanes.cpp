// The sharpen filter's vector bodies, once per width, and the fill of its slot. Packed:
// SharpenMMX, reference SharpenLaneEmulation; plain: reference SharpenPlain.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convolution/Sharpen_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "convolution/Sharpen.h"
#include "convolution/dispatch/Frame.h"
#include "convolution/dispatch/Lanes.h"
#include "convolution/lanes/Pixels-inl.h"
#include "convolution/lanes/Taps-inl.h"
#include "convolution/lanes/Walk-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

#if ORVANE_LANE_BODIES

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

void SharpenBand(TBitmap32& destination, const TBitmap32& source, TBand band) {
    ForEachInteriorRowPair<1>(
        destination, source, band,
        [](const RowPair<1>& rows, std::int32_t x, auto pair) __attribute__((always_inline)) {
            constexpr bool kPair = decltype(pair)::value;
            V16 w0, o0, w1, o1, w2, o2, w3, o3;
            LoadWords(rows.source[0] + x, w0, o0);
            LoadWords(rows.source[1] + x, w1, o1);
            LoadWords(rows.source[2] + x, w2, o2);
            if constexpr (kPair) LoadWords(rows.source[3] + x, w3, o3);
            StoreSharpened(rows.source[1] + x, w1, o1, w0, o0, w2, o2, rows.destination[0] + x);
            if constexpr (kPair) {
                StoreSharpened(rows.source[2] + x, w2, o2, w1, o1, w3, o3, rows.destination[1] + x);
            }
        });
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
