// The lane bodies' types, and their loads and stores of pixels, compiled once per vector target.
// A 16-bit lane vector covers twice as many bytes as it has lanes: the bytes of each pixel are
// split into the even bytes (blue, red) and the odd bytes (green, alpha), each zero-extended to
// 16 bits in place. Every tap, bias and shift is the same in all four lanes of a pixel, so
// computing the two halves side by side gives exactly the lanes of a pixel widened in memory
// order, without any shuffle.

// The targets that get vector bodies: every one Highway compiles but its one-lane scalar
// target and its 128-bit emulation (x86's baseline, for processors without SSSE3). Neither is
// in the width list (Variants.cpp): processors with nothing better run the routines without
// vectors, so bodies for those two would never run, and only cost compile time.
#ifndef ORVANE_LANE_BODIES
#define ORVANE_LANE_BODIES (HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128)
#endif

#if defined(ORVANE_PIXELS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVANE_PIXELS_INL_H_
#undef ORVANE_PIXELS_INL_H_
#else
#define ORVANE_PIXELS_INL_H_
#endif

#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "convolution/dispatch/Caches.h"
#include "convolution/plan/Plan.h"
#include "platform/Bitmap32.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if ORVANE_LANE_BODIES

// What this width has bodies for: the plan (plan/Plan.h) routes by the same answer.
inline constexpr plan::TWidthBodies kBodies = plan::BodiesFor(HWY_TARGET);

using D16 = hn::ScalableTag<std::int16_t>;
using DU16 = hn::ScalableTag<std::uint16_t>;
using DU8 = hn::ScalableTag<std::uint8_t>;
using V16 = hn::Vec<D16>;

HWY_INLINE std::int32_t PixelsPerVector() {
    return static_cast<std::int32_t>(hn::Lanes(D16()) / 2);
}

// The plan of a call on `source` with the walks its output calls for on this width
// (plan::WithLayout): the destination takes the source's size.
HWY_INLINE plan::TPlan WithOutput(plan::TPlan plan, const TBitmap32& source) {
    return plan::WithLayout(plan, kBodies,
                            OutputLayoutOf(source.Width(), source.Height(), hn::Lanes(DU8())));
}

// For the guard (Guarded, Frame.h): an interior narrower than one vector of pixels goes to the
// routine without vectors.
template <int kRadius>
bool TooNarrow(const TBitmap32& source) {
    return source.Width() - 2 * kRadius < PixelsPerVector();
}

// The bytes of the vector of pixels at `pixels`, as 16-bit words.
HWY_INLINE V16 LoadRaw(const TColor32* pixels) {
    return hn::BitCast(D16(), hn::LoadU(DU8(), reinterpret_cast<const std::uint8_t*>(pixels)));
}

// The even and odd bytes of 16-bit words as signed 16-bit lanes, 0..255 each. The halves
// come back through references, never in a struct or array: sizeless vectors (SVE) can be
// neither members nor elements.
HWY_INLINE void SplitPixels(V16 raw, V16& even, V16& odd) {
    const DU16 du16;
    const D16 d16;
    const auto bytes = hn::BitCast(du16, raw);
    even = hn::BitCast(d16, hn::And(bytes, hn::Set(du16, 0x00FF)));
    odd = hn::BitCast(d16, hn::ShiftRight<8>(bytes));
}

// The split of bodies that sum modulo 2^16 (where a proof says that gives the exact sum): each
// pixel pair's 16-bit words whole (even byte + 256 x odd byte), and the odd bytes. The sum over
// the words, less 256 times the sum over the odd bytes, is the sum over the even bytes modulo
// 2^16, so the even bytes need no mask of their own.
HWY_INLINE void SplitWords(V16 raw, V16& words, V16& odd) {
    words = raw;
    odd = hn::BitCast(D16(), hn::ShiftRight<8>(hn::BitCast(DU16(), raw)));
}

// A run of pixels loaded and split (SplitPixels).
HWY_INLINE void LoadPixels(const TColor32* pixels, V16& even, V16& odd) {
    SplitPixels(LoadRaw(pixels), even, odd);
}

// A run of pixels loaded and split for sums modulo 2^16 (SplitWords).
HWY_INLINE void LoadWords(const TColor32* pixels, V16& words, V16& odd) {
    SplitWords(LoadRaw(pixels), words, odd);
}

// Whether this width joins a vector's side neighbours from aligned loads (LoadColumn).
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
inline constexpr bool kJoinsSides = true;
#else
inline constexpr bool kJoinsSides = false;
#endif
static_assert(kJoinsSides == kBodies.joinedSides, "the plan routes by the same answer");

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// The vector kPixels pixels over from `centre` (-16 < kPixels < 16), from it and the vectors of
// memory just before and just after it: valignd.
template <int kPixels>
HWY_INLINE V16 JoinedColumn(V16 before, V16 centre, V16 after) {
    if constexpr (kPixels == 0) {
        return centre;
    } else if constexpr (kPixels < 0) {
        return V16{_mm512_alignr_epi32(centre.raw, before.raw, 16 + kPixels)};
    } else {
        return V16{_mm512_alignr_epi32(after.raw, centre.raw, kPixels)};
    }
}
#endif

// The bytes of the vector of pixels kPixels over from `centre` (|kPixels| < a vector), as
// 16-bit words. `within` (std::true_type or std::false_type) says whether the vectors of memory
// just before and just after the one at `centre` lie within its row (the walks say,
// lanes/Walk-inl.h). Where they do, on AVX-512, the column is the centre's vector joined with
// one of those by valignd: the three loads start where the centre's does, on a cache line where
// it does, where a load a pixel or two over splits every vector across two lines. The 3x3
// bodies that took their sides so took 0.56-0.70 of their time on the photograph and on 3840 x
// 2160, and the cross 0.89 with every byte in the cache (docs/bench.md). The loads of the three
// vectors repeat for each column, and the compiler makes them once. Elsewhere the column is
// loaded as it lies.
template <int kPixels, class Within>
HWY_INLINE V16 LoadColumn(const TColor32* centre, Within) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    if constexpr (Within::value && kPixels != 0) {
        const std::ptrdiff_t step = PixelsPerVector();
        return JoinedColumn<kPixels>(LoadRaw(centre - step), LoadRaw(centre),
                                     LoadRaw(centre + step));
    }
#endif
    return LoadRaw(centre + kPixels);
}

// The words and the odd bytes (SplitWords) of the pixels one to the left and one to the right
// of the vector at `centre` (LoadColumn).
template <class Within>
HWY_INLINE void LoadSides(const TColor32* centre, Within within, V16& leftWords, V16& leftOdd,
                          V16& rightWords, V16& rightOdd) {
    SplitWords(LoadColumn<-1>(centre, within), leftWords, leftOdd);
    SplitWords(LoadColumn<1>(centre, within), rightWords, rightOdd);
}

// The pixels' bytes from their halves: each half packed to bytes with unsigned saturation
// (below 0 gives 0, above 255 gives 255), the even and odd bytes put back together. Two
// instructions where the processor has them: x86's saturating pack of two 16-bit vectors leaves
// each 128-bit block as the block's eight even bytes, then its eight odd ones, and one byte
// shuffle per block puts them back in pixel order. Elsewhere six: clamp both halves from below
// and above, shift the odd one, merge.
HWY_INLINE hn::Vec<DU8> PackedPixels(V16 even, V16 odd) {
    const DU8 du8;
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL || HWY_TARGET == HWY_AVX2 || \
    HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SSSE3
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    const hn::Vec<DU8> packed{_mm512_packus_epi16(even.raw, odd.raw)};
#elif HWY_TARGET == HWY_AVX2
    const hn::Vec<DU8> packed{_mm256_packus_epi16(even.raw, odd.raw)};
#else
    const hn::Vec<DU8> packed{_mm_packus_epi16(even.raw, odd.raw)};
#endif
    alignas(16) static constexpr std::uint8_t kInterleave[16] = {0, 8,  1, 9,  2, 10, 3, 11,
                                                                 4, 12, 5, 13, 6, 14, 7, 15};
    return hn::TableLookupBytes(packed, hn::LoadDup128(du8, kInterleave));
#else
    const D16 d16;
    const DU16 du16;
    const V16 zero = hn::Zero(d16);
    const V16 max = hn::Set(d16, 255);
    const auto low = hn::BitCast(du16, hn::Min(hn::Max(even, zero), max));
    const auto high = hn::BitCast(du16, hn::Min(hn::Max(odd, zero), max));
    return hn::BitCast(du8, hn::Or(low, hn::ShiftLeft<8>(high)));
#endif
}

// The pixels stored from their halves (PackedPixels).
HWY_INLINE void StorePacked(V16 even, V16 odd, TColor32* pixels) {
    hn::StoreU(PackedPixels(even, odd), DU8(), reinterpret_cast<std::uint8_t*>(pixels));
}

// StorePacked with a streaming store, which writes the vector to memory without reading its
// cache line in (where the processor has one): `pixels` starts a vector of memory. The writes
// are ordered for other threads once hwy::FlushStream() has run.
HWY_INLINE void StreamPacked(V16 even, V16 odd, TColor32* pixels) {
    hn::Stream(PackedPixels(even, odd), DU8(), reinterpret_cast<std::uint8_t*>(pixels));
}

#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // include guard toggle
