// The Gaussian blur's body, the 1 2 1 by 1 2 1 kernel's sum shifted by 4, compiled once per vector
// target: the blur's own slots (GaussianBlur_lanes.cpp) and the 3x3 shift forms' calls of that
// kernel with shift 4 and bias 0 (plan::IsBlur121, route blur-121) run it. Twins:
// GaussianBlurLaneEmulation and GaussianBlurPlain.

#if defined(ORVANE_BLUR121_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVANE_BLUR121_INL_H_
#undef ORVANE_BLUR121_INL_H_
#else
#define ORVANE_BLUR121_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>
#include <type_traits>
#include <utility>

#include "convolution/dispatch/Frame.h"
#include "convolution/lanes/Inline.h"
#include "convolution/lanes/Pixels-inl.h"
#include "convolution/lanes/Walk-inl.h"
#include "platform/Bitmap32.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if ORVANE_LANE_BODIES

// Per lane: the nine weighted neighbours (1 2 1 / 2 4 2 / 1 2 1) summed, then a logical shift
// by 4 and the saturating pack. No lane can leave 0..4080, so the saturating adds and 16-bit
// products of the packed form are exact here and plain adds and shifts give the same lanes;
// the sum may then be formed as the vertical 1 2 1 of horizontal 1 2 1 row sums, and output
// rows go in groups of eight so that the ten source rows under a group are each summed once.
// The sums run over whole 16-bit words and over the odd bytes (LoadWords): the words' sum less
// 256 times the odd bytes' is the even bytes' sum modulo 2^16, exact as it is at most 4080, so the
// even bytes need no mask.

// a + 2 b + c, for a row's neighbours.
HWY_INLINE V16 Sum121(V16 a, V16 b, V16 c) {
    return hn::Add(hn::Add(a, c), hn::Add(b, b));
}

// left + 2 centre + right of one source row, over the words and over the odd bytes; `within`
// as LoadSides takes it.
template <class Within>
HWY_INLINE void RowSum121(const TColor32* centre, Within within, V16& words, V16& odd) {
    V16 lWords, lOdd, cWords, cOdd, rWords, rOdd;
    LoadWords(centre, cWords, cOdd);
    LoadSides(centre, within, lWords, lOdd, rWords, rOdd);
    words = Sum121(lWords, cWords, rWords);
    odd = Sum121(lOdd, cOdd, rOdd);
}

// The bytes of `high` with each word's even (low) byte replaced by the even byte of `from` less
// that of `high`, modulo 2^8. On AVX-512 one vpsubb merge-masked to the even bytes (Highway
// 1.0.3 has no masked subtraction); elsewhere the 16-bit subtraction, whose borrow only goes
// upwards, then a bitwise select of the even bytes from it and the odd bytes from `high`.
HWY_INLINE hn::Vec<DU8> SubEvenBytes(hn::Vec<DU16> from, hn::Vec<DU16> high) {
    const DU8 du8;
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    constexpr __mmask64 kEvenBytes = 0x5555555555555555ull;
    const auto kept = hn::BitCast(du8, high);
    return hn::Vec<DU8>{
        _mm512_mask_sub_epi8(kept.raw, kEvenBytes, hn::BitCast(du8, from).raw, kept.raw)};
#else
    const DU16 du16;
    const auto evenLow = hn::Sub(from, high);
    return hn::BitCast(du8, hn::IfVecThenElse(hn::Set(du16, 0x00FF), evenLow, high));
#endif
}

// The pixels from the sums over their words and their odd bytes, each shifted right by 4 and
// stored. Each shifted sum is at most 4080 >> 4 = 255, so no step needs saturation, and the even
// bytes' sum need not be formed: as 65536 is 16 times 4096,
//   (words >> 4) - (odd << 4) = (even >> 4) + 16 odd - 16 odd   (modulo 2^12)
// holds the shifted even sum in its low byte, and odd << 4 the shifted odd sum in its high byte.
// The low bytes' difference beside the high byte of odd << 4 gives the pixels (SubEvenBytes):
// three steps on AVX-512, four elsewhere, where the even sum (a shift and a subtraction), two
// shifts, the pack and its byte shuffle took six. With every byte in the cache (640 x 400) the
// AVX-512 blur took 0.95 of the time it took with the select (docs/bench.md).
HWY_INLINE void StoreBlurred(V16 words, V16 odd, TColor32* out) {
    const DU16 du16;
    const auto oddHigh = hn::ShiftLeft<4>(hn::BitCast(du16, odd));
    const auto pixels = SubEvenBytes(hn::ShiftRight<4>(hn::BitCast(du16, words)), oddHigh);
    hn::StoreU(pixels, DU8(), reinterpret_cast<std::uint8_t*>(out));
}

// Output rows in groups of eight: the ten source rows under a group are each summed once, a
// row sum and a quarter per output row where pairs take two (fours, a row sum and a half: 32.4
// AVX2 instructions per vector against 29.1, docs/bench.md). The vertical 1 2 1 of row sums r
// goes through the sums of neighbouring rows, p(k) = r(k) + r(k + 1): output row k is
// p(k) + p(k + 1), and each pair sum serves two output rows.
inline HWY_NOINLINE void GaussianBlurBand(TBitmap32& destination, const TBitmap32& source,
                                          TBand band) {
    // The pair sum of the row sums above and at the group's first output row, then for each
    // output row the pair sum of the rows at and below it.
    const auto group = [&](const RowGroup<1, 8>& rows, const std::int32_t x, auto outputs,
                           auto within) ORVANE_INLINE {
        V16 aboveWords, aboveOdd, midWords, midOdd;
        RowSum121(rows.source[0] + x, within, aboveWords, aboveOdd);
        RowSum121(rows.source[1] + x, within, midWords, midOdd);
        V16 pairWords = hn::Add(aboveWords, midWords);
        V16 pairOdd = hn::Add(aboveOdd, midOdd);
        const auto output = [&](auto k) ORVANE_INLINE {
            V16 belowWords, belowOdd;
            RowSum121(rows.source[k + 2] + x, within, belowWords, belowOdd);
            const V16 nextWords = hn::Add(midWords, belowWords);
            const V16 nextOdd = hn::Add(midOdd, belowOdd);
            StoreBlurred(hn::Add(pairWords, nextWords), hn::Add(pairOdd, nextOdd),
                         rows.destination[k] + x);
            pairWords = nextWords;
            pairOdd = nextOdd;
            midWords = belowWords;
            midOdd = belowOdd;
        };
        ForEachOutput(outputs, output);
    };
    ForEachInteriorRowGroup<1, 8, true>(destination, source, band, group);
}

#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // include guard toggle
