// The lane bodies of Convolve5x5UnitMMX and Convolve5x5ShiftMMX, once per vector width.
// Plain twins: Convolve5x5UnitPlain, Convolve5x5ShiftPlain; reference: the LaneEmulation pair.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convolution/Convolve5x5_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstdlib>

#include "convolution/Convolve5x5.h"
#include "convolution/Frame.h"
#include "convolution/LaneArithmetic.h"
#include "convolution/Lanes-inl.h"
#include "convolution/Lanes.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR

// The even and odd halves of a run of source rows, split once per output row and chunk rather
// than once per tap: every source pixel then feeds all five taps of its kernel row from the
// split copy. Lives on the stack; nothing is allocated.
constexpr std::int32_t kChunkPixels = 256;
constexpr std::int32_t kMaxVectorPixels = HWY_MAX_BYTES / 4;
constexpr std::int32_t kSplitLanes = 2 * (kChunkPixels + kMaxVectorPixels + 4);

struct SplitRows {
    HWY_ALIGN std::int16_t even[5][kSplitLanes];
    HWY_ALIGN std::int16_t odd[5][kSplitLanes];

    // Splits `count` pixels (at least one vector) of each of the five rows from `first` on.
    void Fill(const TBitmap32& source, std::int32_t first, std::int32_t y, std::int32_t count) {
        const D16 d;
        const std::int32_t step = PixelsPerVector();
        for (int r = 0; r < 5; ++r) {
            const TColor32* row = source.PixelPointer(first, y - 2 + r);
            for (std::int32_t i = 0;; i += step) {
                if (i + step > count) i = count - step;
                const Lanes2 p = LoadPixels(row + i);
                hn::StoreU(p.even, d, even[r] + 2 * i);
                hn::StoreU(p.odd, d, odd[r] + 2 * i);
                if (i + step >= count) break;
            }
        }
    }
};

// The kernel as the lanes see it, and what the taps allow. `exact` holds when no product can
// wrap and no sum can saturate for any pixel values: then the lane arithmetic is ordinary
// integer arithmetic and the two taps of a symmetric row, t[c] == t[4 - c], may be applied to
// the sum of their two pixels (at most 510) with one multiply, giving the same lanes.
struct Taps5x5 {
    std::int16_t value[25];
    bool exact;
    bool symmetric;

    Taps5x5(const TConvolutionKernel5x5& kernel, bool shiftRows, std::int32_t shift) {
        std::int32_t total = 0;    // bound of the whole sum (unit form)
        std::int32_t shifted = 0;  // bound of the sum of shifted rows (shift form)
        bool rowsFit = true;
        symmetric = true;
        const auto count = static_cast<std::uint32_t>(shift);
        for (int r = 0; r < 5; ++r) {
            std::int32_t magnitude = 0;
            bool negative = false;
            for (int c = 0; c < 5; ++c) {
                value[5 * r + c] = lane::Low16(kernel.taps[5 * r + c]);
                magnitude += std::abs(std::int32_t{value[5 * r + c]});
                negative = negative || value[5 * r + c] < 0;
            }
            symmetric = symmetric && value[5 * r] == value[5 * r + 4] &&
                        value[5 * r + 1] == value[5 * r + 3];
            const std::int32_t rowBound = magnitude * 255;
            total += rowBound;
            rowsFit = rowsFit && rowBound <= 32767;
            // A negative row sum shifted logically by 1 to 15 can reach 65535 >> shift.
            shifted += count == 0    ? rowBound
                       : count >= 16 ? 0
                       : negative    ? (65535 >> count)
                                     : (rowBound >> count);
        }
        exact = shiftRows ? rowsFit && shifted <= 32767 : total <= 32767;
    }
};

// Products keep their low 16 bits. The unit form adds all 25 in row-major order with signed
// saturation; the shift form adds each kernel row's five with saturation, shifts that row sum
// logically, adds the five shifted rows with saturation, then the bias's low 16 bits.
// kFold: the exact, symmetric case, with one multiply per pair of mirrored taps.
template <bool kShiftRows, bool kFold>
void Filter5x5(TBitmap32& destination, const TBitmap32& source, const Taps5x5& kernel,
               std::int32_t shift, std::int32_t bias) {
    const D16 d;
    V16 taps[25];
    for (int i = 0; i < 25; ++i) taps[i] = hn::Set(d, kernel.value[i]);
    const LogicalShift shiftRight(shift);
    const V16 add = hn::Set(d, lane::Low16(bias));
    const std::int32_t step = PixelsPerVector();
    const std::int32_t end = source.Width() - 2;  // one past the last interior column
    SplitRows rows;

    // One kernel row over the split pixels: the saturated sum in tap order, or, folded, the
    // exact sum.
    const auto rowSum = [&](const std::int16_t* half, int r) {
        const V16* t = taps + 5 * r;
        if (kFold) {
            const V16 outer = hn::Add(hn::LoadU(d, half), hn::LoadU(d, half + 8));
            const V16 inner = hn::Add(hn::LoadU(d, half + 2), hn::LoadU(d, half + 6));
            return hn::Add(hn::Add(hn::Mul(outer, t[0]), hn::Mul(inner, t[1])),
                           hn::Mul(hn::LoadU(d, half + 4), t[2]));
        }
        V16 sum = hn::Mul(hn::LoadU(d, half), t[0]);
        for (int c = 1; c < 5; ++c)
            sum = hn::SaturatedAdd(sum, hn::Mul(hn::LoadU(d, half + 2 * c), t[c]));
        return sum;
    };
    const auto output = [&](const std::int16_t* const* halves, std::int32_t at) {
        V16 acc = hn::Zero(d);
        for (int r = 0; r < 5; ++r) {
            const std::int16_t* half = halves[r] + at;
            if (kShiftRows) {
                acc = hn::SaturatedAdd(acc, shiftRight(rowSum(half, r)));
            } else if (kFold) {
                acc = hn::Add(acc, rowSum(half, r));
            } else {
                // The unit form's one running sum: 0 +sat p_0 is p_0, then every tap in order.
                for (int c = 0; c < 5; ++c) {
                    acc =
                        hn::SaturatedAdd(acc, hn::Mul(hn::LoadU(d, half + 2 * c), taps[5 * r + c]));
                }
            }
        }
        return kShiftRows ? hn::SaturatedAdd(acc, add) : acc;
    };

    const std::int16_t* evens[5];
    const std::int16_t* odds[5];
    for (int r = 0; r < 5; ++r) {
        evens[r] = rows.even[r];
        odds[r] = rows.odd[r];
    }
    for (std::int32_t y = 2; y < source.Height() - 2; ++y) {
        for (std::int32_t x0 = 2; x0 < end;) {
            // Chunks of at least one vector: a remainder shorter than that joins this chunk.
            std::int32_t n = std::min(kChunkPixels, end - x0);
            if (end - x0 - n < step) n = end - x0;
            rows.Fill(source, x0 - 2, y, n + 4);
            for (std::int32_t j = 0;; j += step) {
                if (j + step > n) j = n - step;
                StorePixels(output(evens, 2 * j), output(odds, 2 * j),
                            destination.PixelPointer(x0 + j, y));
                if (j + step >= n) break;
            }
            x0 += n;
        }
    }
}

template <bool kShiftRows>
void Filter5x5(TBitmap32& destination, const TBitmap32& source, const TConvolutionKernel5x5& kernel,
               std::int32_t shift, std::int32_t bias) {
    const Taps5x5 taps(kernel, kShiftRows, shift);
    if (taps.exact && taps.symmetric) {
        Filter5x5<kShiftRows, true>(destination, source, taps, shift, bias);
    } else {
        Filter5x5<kShiftRows, false>(destination, source, taps, shift, bias);
    }
}

void Convolve5x5UnitLanes(TBitmap32& destination, const TBitmap32& source,
                          const TConvolutionKernel5x5& kernel, std::int32_t tapCount) {
    if (source.Width() - 4 < PixelsPerVector()) {
        return Convolve5x5UnitLaneEmulation(destination, source, kernel, tapCount);
    }
    if (!CopyAndCheckSize(destination, source, 5)) return;
    Filter5x5<false>(destination, source, kernel, 0, 0);
    destination.NotifyChanged();
}

void Convolve5x5ShiftLanes(TBitmap32& destination, const TBitmap32& source,
                           const TConvolutionKernel5x5& kernel, std::int32_t tapCount,
                           std::int32_t shift, std::int32_t bias) {
    if (source.Width() - 4 < PixelsPerVector()) {
        return Convolve5x5ShiftLaneEmulation(destination, source, kernel, tapCount, shift, bias);
    }
    if (!CopyAndCheckSize(destination, source, 5)) return;
    Filter5x5<true>(destination, source, kernel, shift, bias);
    destination.NotifyChanged();
}

#endif  // HWY_TARGET != HWY_SCALAR

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvane {

void AddConvolve5x5Lanes(LaneTarget target, TLaneRoutines& routines) {
    routines.convolve5x5Unit = ORVANE_CHOOSE_LANES(target, Convolve5x5UnitLanes);
    routines.convolve5x5Shift = ORVANE_CHOOSE_LANES(target, Convolve5x5ShiftLanes);
}

}  // namespace orvane
#endif
