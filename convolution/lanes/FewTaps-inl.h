// Exact sums of kernels with few taps, straight from the source: each tap other than 0 once per
// output vector, no row sums kept. Compiled once per vector target.

#if defined(ORVANE_FEW_TAPS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVANE_FEW_TAPS_INL_H_
#undef ORVANE_FEW_TAPS_INL_H_
#else
#define ORVANE_FEW_TAPS_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>
#include <type_traits>
#include <utility>

#include "convolution/LaneArithmetic.h"
#include "convolution/dispatch/Frame.h"
#include "convolution/lanes/Inline.h"
#include "convolution/lanes/Pixels-inl.h"
#include "convolution/lanes/RowSumRing-inl.h"
#include "convolution/lanes/Taps-inl.h"
#include "convolution/plan/KernelShape.h"
#include "convolution/plan/Plan.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if ORVANE_LANE_BODIES

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// The vector of pixels that starts `index`'s first lane of pixels into the two vectors of memory
// from `low` on, its lanes counting on from there: vpermt2d over two aligned loads, where one
// load that many pixels over splits across two cache lines. LoadColumn's joined column, for a
// column known only when running.
HWY_INLINE V16 PermuteTwoVectors(const TColor32* low, V16 index) {
    const std::ptrdiff_t step = PixelsPerVector();
    return V16{_mm512_permutex2var_epi32(LoadRaw(low).raw, index.raw, LoadRaw(low + step).raw)};
}
#endif

// Filters the band with a kernel whose sums the plan proved exact, straight from the source: each
// tap other than 0 once per output vector, no row sums kept. For kernels with few taps, as the
// lines and corners of the edge presets, where forming every row's sums would be mostly multiplies
// by 0. kCount, the kernel's taps other than 0, is known when compiling: the taps' loop unrolls
// and their vectors stay in registers, where a loop over a count read at run time kept them in
// memory and took the three taps of the diagonal preset 3.3 times the copy's time in the cache.
// GCC 12 fails on the shift form's bodies for SVE, whose vectors have no size when compiling (an
// internal error in its pass over induction variables, -fivopts): that pass is left out there.
#if HWY_HAVE_SCALABLE && defined(__GNUC__) && !defined(__clang__)
#define ORVANE_SPARSE_ATTRIBUTES __attribute__((optimize("no-ivopts")))
#else
#define ORVANE_SPARSE_ATTRIBUTES
#endif
template <int R, ExactFinish kFinish, int kCount>
ORVANE_SPARSE_ATTRIBUTES void FilterSparse(TBitmap32& destination, const TBitmap32& source,
                                           const plan::TSparseTaps<R>& kernel, std::int32_t shift,
                                           std::int32_t bias, TBand band) {
    constexpr int kSlots = kCount > 0 ? kCount : 1;  // a kernel of zeros stores 0 or the bias
    const D16 d;
    const DU16 du;
    const LogicalShift shiftRight(shift);
    const V16 add = hn::Set(d, lane::Low16(bias));
    TapVectors<D16, kSlots> taps;
    for (int k = 0; k < kSlots; ++k) taps.Set(k, kernel.tap[k]);
    const std::int32_t step = PixelsPerVector();
    const TColor32* at[kSlots];  // tap k's pixel in the output row's first interior column
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    // Where the vectors of memory around the centre's lie within the row, each tap's vector is
    // picked from two aligned ones (PermuteTwoVectors): a load a pixel or two over splits every
    // 64-byte vector across two cache lines.
    const hn::Repartition<std::uint32_t, D16> du32;
    V16 index[kSlots];
    std::int32_t lowOffset[kSlots];  // from the tap's own pixel to the pair's first
    for (int k = 0; k < kCount; ++k) {
        const std::int32_t first =
            kernel.column[k] < 0 ? step + kernel.column[k] : kernel.column[k];
        index[k] = hn::BitCast(d, hn::Iota(du32, static_cast<std::uint32_t>(first)));
        lowOffset[k] = -first;
    }
    // Tap k's pixels at column x of its row.
    const auto loadTap = [&](int k, std::int32_t x, auto within) ORVANE_INLINE {
        if constexpr (decltype(within)::value) {
            return PermuteTwoVectors(at[k] + x + lowOffset[k], index[k]);
        }
        return LoadRaw(at[k] + x);
    };
#else
    const auto loadTap = [&](int k, std::int32_t x, auto)
                             ORVANE_INLINE { return LoadRaw(at[k] + x); };
#endif
    const std::int32_t interior = source.Width() - 2 * R;
    for (std::int32_t y = band.y0; y < band.y1; ++y) {
        // Once per row: stores through the destination's bytes may alias the bitmap's fields.
        for (int k = 0; k < kCount; ++k) {
            at[k] = source.PixelPointer(kernel.column[k], y - R + kernel.row[k]);
        }
        TColor32* out = destination.RowPointer(y);
        // After the first vector, the columns whose stores (and the loads of taps in the centre
        // column) start on a vector of memory where rows do (1 .. step).
        const std::int32_t aligned = AlignedAfterFirst(out + R, step);
        const auto vector = [&](std::int32_t i, auto within) ORVANE_INLINE {
            const std::int32_t x = R + i;
            V16 words = hn::Zero(d);
            V16 odd = hn::Zero(d);
            V16 even = hn::Zero(d);
            V16 oddRows = hn::Zero(d);
            const auto tap = [&](auto k) ORVANE_INLINE {
                const V16 w = loadTap(k, x, within);
                words = hn::Add(words, hn::Mul(w, taps[k]));
                odd = hn::Add(
                    odd, hn::Mul(hn::BitCast(d, hn::ShiftRight<8>(hn::BitCast(du, w))), taps[k]));
                if constexpr (kFinish == ExactFinish::kShiftRows) {
                    // Each row's even sum on its own (exact, as rowsFit holds), shifted, and
                    // added to the rows before with saturation.
                    if (kernel.endsRow[k]) {
                        even = hn::SaturatedAdd(even,
                                                shiftRight(hn::Sub(words, hn::ShiftLeft<8>(odd))));
                        oddRows = hn::SaturatedAdd(oddRows, shiftRight(odd));
                        words = hn::Zero(d);
                        odd = hn::Zero(d);
                    }
                }
            };
            ForEachOutput(std::make_integer_sequence<int, kCount>(), tap);
            if constexpr (kFinish == ExactFinish::kShiftRows) {
                StorePacked(hn::SaturatedAdd(even, add), hn::SaturatedAdd(oddRows, add), out + x);
            } else {
                // Exact: the total is at most 32767.
                StorePacked(hn::Sub(words, hn::ShiftLeft<8>(odd)), odd, out + x);
            }
        };
        if constexpr (kJoinsSides) {
            ForEachAlignedVectorWithin(interior, step, aligned, R, vector);
        } else {
            ForEachAlignedVectorIn(interior, step, aligned, [&](std::int32_t i) ORVANE_INLINE {
                vector(i, std::false_type());
            });
        }
    }
}

#undef ORVANE_SPARSE_ATTRIBUTES

// FilterSparse for the kernel's count of taps other than 0, which the plan keeps within
// plan::kMostFewTaps.
template <int R, ExactFinish kFinish, int... kI>
void FilterSparseOf(const plan::TSparseTaps<R>& kernel, TBitmap32& destination,
                    const TBitmap32& source, std::int32_t shift, std::int32_t bias, TBand band,
                    std::integer_sequence<int, kI...>) {
    using Body = void (*)(TBitmap32&, const TBitmap32&, const plan::TSparseTaps<R>&, std::int32_t,
                          std::int32_t, TBand);
    static constexpr Body kBodies[] = {&FilterSparse<R, kFinish, kI>...};
    kBodies[kernel.count](destination, source, kernel, shift, bias, band);
}

template <int R, ExactFinish kFinish>
void FilterSparse(TBitmap32& destination, const TBitmap32& source, const plan::TRowShape<R>& shape,
                  std::int32_t shift, std::int32_t bias, TBand band) {
    FilterSparseOf<R, kFinish>(plan::SparseTapsOf(shape), destination, source, shift, bias, band,
                               std::make_integer_sequence<int, plan::kMostFewTaps + 1>());
}

#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // include guard toggle
