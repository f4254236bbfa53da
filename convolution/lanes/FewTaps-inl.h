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

#include "convolution/LaneArithmetic.h"
#include "convolution/dispatch/Frame.h"
#include "convolution/lanes/Inline.h"
#include "convolution/lanes/Pixels-inl.h"
#include "convolution/lanes/RowSumRing-inl.h"
#include "convolution/lanes/Taps-inl.h"
#include "convolution/plan/KernelShape.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if ORVANE_LANE_BODIES

// Filters the band with a kernel whose sums the plan proved exact, straight from the source: each
// tap other than 0 once per output vector, no row sums kept. For kernels with few taps, as the
// lines and corners of the edge presets, where forming every row's sums would be mostly multiplies
// by 0.
template <int R, ExactFinish kFinish>
void FilterSparse(TBitmap32& destination, const TBitmap32& source, const plan::TRowShape<R>& kernel,
                  std::int32_t shift, std::int32_t bias, TBand band) {
    constexpr int kSize = 2 * R + 1;
    const D16 d;
    const DU16 du;
    const DU8 du8;
    const LogicalShift shiftRight(shift);
    const V16 add = hn::Set(d, lane::Low16(bias));
    // The taps other than 0 in row-major order; those of kernel row r end at rowEnd[r].
    TapVectors<D16, kSize * kSize> taps;
    int rowOf[kSize * kSize];
    int columnOf[kSize * kSize];
    int rowEnd[kSize];
    int count = 0;
    for (int r = 0; r < kSize; ++r) {
        for (int c = 0; c < kSize; ++c) {
            if (kernel.tap[r][c] == 0) continue;
            taps.Set(count, kernel.tap[r][c]);
            rowOf[count] = r;
            columnOf[count++] = c - R;
        }
        rowEnd[r] = count;
    }
    // Sums tap `first` up to `end` over the words and the odd bytes at x (LoadWords).
    const TColor32* at[kSize * kSize];
    const auto sum = [&](int first, int end, std::int32_t x, V16& words, V16& odd) ORVANE_INLINE {
        words = hn::Zero(d);
        odd = hn::Zero(d);
        for (int k = first; k < end; ++k) {
            const V16 w =
                hn::BitCast(d, hn::LoadU(du8, reinterpret_cast<const std::uint8_t*>(at[k] + x)));
            words = hn::Add(words, hn::Mul(w, taps[k]));
            odd = hn::Add(odd,
                          hn::Mul(hn::BitCast(d, hn::ShiftRight<8>(hn::BitCast(du, w))), taps[k]));
        }
    };
    const std::int32_t interior = source.Width() - 2 * R;
    const std::int32_t step = PixelsPerVector();
    for (std::int32_t y = band.y0; y < band.y1; ++y) {
        // Once per row: stores through the destination's bytes may alias the bitmap's fields.
        for (int k = 0; k < count; ++k) at[k] = source.PixelPointer(columnOf[k], y - R + rowOf[k]);
        TColor32* out = destination.RowPointer(y);
        ForEachVectorIn(interior, step, [&](std::int32_t i) ORVANE_INLINE {
            const std::int32_t x = R + i;
            V16 even, odd;
            if constexpr (kFinish == ExactFinish::kShiftRows) {
                // Each row's even sum on its own (exact, as rowsFit holds), shifted; a row of
                // zeros adds a shifted 0, which changes nothing.
                even = hn::Zero(d);
                odd = hn::Zero(d);
                for (int r = 0, first = 0; r < kSize; first = rowEnd[r++]) {
                    if (first == rowEnd[r]) continue;
                    V16 rowWords, rowOdd;
                    sum(first, rowEnd[r], x, rowWords, rowOdd);
                    even = hn::SaturatedAdd(
                        even, shiftRight(hn::Sub(rowWords, hn::ShiftLeft<8>(rowOdd))));
                    odd = hn::SaturatedAdd(odd, shiftRight(rowOdd));
                }
                even = hn::SaturatedAdd(even, add);
                odd = hn::SaturatedAdd(odd, add);
            } else {
                sum(0, count, x, even, odd);
                even = hn::Sub(even, hn::ShiftLeft<8>(odd));  // exact: total <= 32767
            }
            StorePacked(even, odd, out + x);
        });
    }
}

#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // include guard toggle
