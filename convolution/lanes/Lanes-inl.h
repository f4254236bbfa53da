// Shared pieces of the lane bodies, compiled once per vector target (include it from a lane
// file after hwy/highway.h). A 16-bit lane vector covers twice as many bytes as it has lanes:
// the bytes of each pixel are split into the even bytes (blue, red) and the odd bytes (green,
// alpha), each zero-extended to 16 bits in place. Every tap, bias and shift is the same in all
// four lanes of a pixel, so computing the two halves side by side gives exactly the lanes of a
// pixel widened in memory order, without any shuffle.

// The targets that get vector bodies: every one Highway compiles but its one-lane scalar
// target and its 128-bit emulation (x86's baseline, for processors without SSSE3). Neither is
// in the width list (Variants.cpp): processors with nothing better run the routines without
// vectors, so bodies for those two would never run, and only cost compile time.
#ifndef ORVANE_LANE_BODIES
#define ORVANE_LANE_BODIES (HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128)
#endif

#if defined(ORVANE_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVANE_LANES_INL_H_
#undef ORVANE_LANES_INL_H_
#else
#define ORVANE_LANES_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>
#include <type_traits>

#include "convolution/dispatch/Frame.h"
#include "convolution/plan/KernelShape.h"
#include "convolution/plan/Plan.h"
#include "platform/Bitmap32.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// No bodies for Highway's one-lane target and its emulation (above).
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

// For the guard (Guarded, Frame.h): an interior narrower than one vector of pixels goes to the
// routine without vectors.
template <int kRadius>
bool TooNarrow(const TBitmap32& source) {
    return source.Width() - 2 * kRadius < PixelsPerVector();
}

// The even and odd bytes of a run of pixels as signed 16-bit lanes, 0..255 each. The halves
// come back through references, never in a struct or array: sizeless vectors (SVE) can be
// neither members nor elements.
HWY_INLINE void LoadPixels(const TColor32* pixels, V16& even, V16& odd) {
    const DU8 du8;
    const DU16 du16;
    const D16 d16;
    const auto bytes =
        hn::BitCast(du16, hn::LoadU(du8, reinterpret_cast<const std::uint8_t*>(pixels)));
    even = hn::BitCast(d16, hn::And(bytes, hn::Set(du16, 0x00FF)));
    odd = hn::BitCast(d16, hn::ShiftRight<8>(bytes));
}

// Pack to bytes with unsigned saturation (below 0 gives 0, above 255 gives 255), then put
// the even and odd bytes back together.
HWY_INLINE void StorePixels(V16 even, V16 odd, TColor32* pixels) {
    const D16 d16;
    const DU16 du16;
    const DU8 du8;
    const V16 zero = hn::Zero(d16);
    const V16 max = hn::Set(d16, 255);
    const auto low = hn::BitCast(du16, hn::Min(hn::Max(even, zero), max));
    const auto high = hn::BitCast(du16, hn::Min(hn::Max(odd, zero), max));
    hn::StoreU(hn::BitCast(du8, hn::Or(low, hn::ShiftLeft<8>(high))), du8,
               reinterpret_cast<std::uint8_t*>(pixels));
}

// The load of bodies that sum modulo 2^16 (where a proof says that gives the exact sum): each
// pixel pair's 16-bit words whole (even byte + 256 x odd byte), and the odd bytes. The sum over
// the words, less 256 times the sum over the odd bytes, is the sum over the even bytes modulo
// 2^16, so the even bytes need no mask of their own.
HWY_INLINE void LoadWords(const TColor32* pixels, V16& words, V16& odd) {
    const DU8 du8;
    const DU16 du16;
    const D16 d16;
    const auto bytes =
        hn::BitCast(du16, hn::LoadU(du8, reinterpret_cast<const std::uint8_t*>(pixels)));
    words = hn::BitCast(d16, bytes);
    odd = hn::BitCast(d16, hn::ShiftRight<8>(bytes));
}

// StorePixels in two instructions where the processor has them. x86's saturating pack of two
// 16-bit vectors leaves each 128-bit block as the block's eight even bytes, then its eight odd
// ones; one byte shuffle per block puts them back in pixel order. StorePixels takes six: clamp
// both halves from below and above, shift the odd one, merge.
HWY_INLINE void StorePacked(V16 even, V16 odd, TColor32* pixels) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL || HWY_TARGET == HWY_AVX2 || \
    HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SSSE3
    const DU8 du8;
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    const hn::Vec<DU8> packed{_mm512_packus_epi16(even.raw, odd.raw)};
#elif HWY_TARGET == HWY_AVX2
    const hn::Vec<DU8> packed{_mm256_packus_epi16(even.raw, odd.raw)};
#else
    const hn::Vec<DU8> packed{_mm_packus_epi16(even.raw, odd.raw)};
#endif
    alignas(16) static constexpr std::uint8_t kInterleave[16] = {0, 8,  1, 9,  2, 10, 3, 11,
                                                                 4, 12, 5, 13, 6, 14, 7, 15};
    hn::StoreU(hn::TableLookupBytes(packed, hn::LoadDup128(du8, kInterleave)), du8,
               reinterpret_cast<std::uint8_t*>(pixels));
#else
    StorePixels(even, odd, pixels);
#endif
}

// Logical shift of each 16-bit pattern. Counts of 16 or more must give 0, which the
// instruction does not promise: those never reach it. The test is the same for every vector
// of a call, so it costs a predicted branch rather than a mask operation per vector.
struct LogicalShift {
    int count;
    bool clears;
    explicit LogicalShift(std::int32_t shift)
        : count(static_cast<std::uint32_t>(shift) >= 16 ? 0 : shift),
          clears(static_cast<std::uint32_t>(shift) >= 16) {}
    HWY_INLINE V16 operator()(V16 v) const {
        const D16 d16;
        const DU16 du16;
        if (clears) return hn::Zero(d16);
        return hn::BitCast(d16, hn::ShiftRightSame(hn::BitCast(du16, v), count));
    }
};

// How one tap enters a sum (KernelShape.h).
using plan::TapKind;

// A kernel's taps as vectors, broadcast once per call. Sizeless vectors (SVE) cannot be array
// elements: there the taps stay integers and are broadcast where they are used.
template <class D, int N>
class TapVectors {
    using T = hn::TFromD<D>;

  public:
    // Written out: on NEON, GCC 12 compiles an implicit constructor without the target's
    // options and then cannot inline the vectors' constructors into it.
    HWY_INLINE TapVectors() {}
    HWY_INLINE void Set(int i, T tap) {
#if HWY_HAVE_SCALABLE
        taps_[i] = tap;
#else
        taps_[i] = hn::Set(D(), tap);
#endif
    }
    HWY_INLINE hn::Vec<D> operator[](int i) const {
#if HWY_HAVE_SCALABLE
        return hn::Set(D(), taps_[i]);
#else
        return taps_[i];
#endif
    }

  private:
#if HWY_HAVE_SCALABLE
    T taps_[N];
#else
    hn::Vec<D> taps_[N];
#endif
};

// Calls op(i) for vectors at 0, step, 2 step, ... covering [0, count), the last one moved back
// to end at count. Needs count >= step.
template <class Op>
HWY_INLINE void ForEachVectorIn(std::int32_t count, std::int32_t step, const Op& op) {
    std::int32_t i = 0;
    for (; i + step <= count; i += step) op(i);
    if (i < count) op(count - step);
}

// Walks the band's rows of the interior, a vector of pixels at a time; the last vector of a row
// is moved back to end at the last interior pixel, recomputing a few pixels rather than reading
// past the row. Needs width - 2 * radius >= PixelsPerVector().
template <class VectorOp>
HWY_INLINE void ForEachInteriorVector(std::int32_t width, TBand band, std::int32_t radius,
                                      const VectorOp& op, std::int32_t step = PixelsPerVector()) {
    const std::int32_t end = width - radius;
    for (std::int32_t y = band.y0; y < band.y1; ++y) {
        std::int32_t x = radius;
        for (; x + step <= end; x += step) op(x, y);
        if (x < end) op(end - step, y);
    }
}

// The rows under a group of K output rows y .. y + K - 1: source rows y - R .. y + R + K - 1
// and the output rows. A row walked alone uses the first 2 R + 1 source rows and the first output
// row; the rest are null.
template <int kRadius, int kOutputs>
struct RowGroup {
    const TColor32* source[2 * kRadius + kOutputs];
    TColor32* destination[kOutputs];
};

// Walks the band as ForEachInteriorVector does, output rows in groups of kOutputs, for bodies
// that share the source rows under a group: op(rows, x, std::integral_constant<int, kOutputs>())
// writes the pixels from column x on of every row of the group, and the rows left at the bottom
// (fewer than kOutputs) go alone, op(rows, x, std::integral_constant<int, 1>()). The row
// pointers are worked out once per group: stores through the destination's bytes may alias the
// bitmap's fields, which the compiler would otherwise read again for every vector. Force op
// inline (always_inline): called, the row pointers and the vectors it holds across its steps go
// through memory.
template <int kRadius, int kOutputs, class Op>
HWY_INLINE void ForEachInteriorRowGroup(TBitmap32& destination, const TBitmap32& source, TBand band,
                                        const Op& op) {
    const std::int32_t end = band.y1;
    const std::int32_t interior = source.Width() - 2 * kRadius;
    const std::int32_t step = PixelsPerVector();
    const auto walk = [&](std::int32_t y, auto outputs) __attribute__((always_inline)) {
        constexpr int kCount = decltype(outputs)::value;
        RowGroup<kRadius, kOutputs> rows{};
        for (int r = 0; r < 2 * kRadius + kCount; ++r) {
            rows.source[r] = source.RowPointer(y - kRadius + r);
        }
        for (int k = 0; k < kCount; ++k) rows.destination[k] = destination.RowPointer(y + k);
        ForEachVectorIn(
            interior, step, [&](std::int32_t i) __attribute__((always_inline)) {
                op(rows, kRadius + i, outputs);
            });
    };
    std::int32_t y = band.y0;
    for (; y + kOutputs <= end; y += kOutputs) walk(y, std::integral_constant<int, kOutputs>());
    for (; y < end; ++y) walk(y, std::integral_constant<int, 1>());
}

// Output rows in pairs (ForEachInteriorRowGroup): op(rows, x, std::true_type()) writes both rows
// of a pair, op(rows, x, std::false_type()) the last row alone when the interior has an odd number
// of rows.
template <int kRadius>
using RowPair = RowGroup<kRadius, 2>;

template <int kRadius, class Op>
HWY_INLINE void ForEachInteriorRowPair(TBitmap32& destination, const TBitmap32& source, TBand band,
                                       const Op& op) {
    ForEachInteriorRowGroup<kRadius, 2>(
        destination, source, band,
        [&](const RowPair<kRadius>& rows, std::int32_t x, auto outputs)
            __attribute__((always_inline)) {
                constexpr bool kPair = decltype(outputs)::value == 2;
                op(rows, x, std::bool_constant<kPair>());
            });
}

#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // include guard toggle
