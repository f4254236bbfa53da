// The 5x5 family's vector bodies, once per width, and the fill of its slots. Packed lanes:
// Convolve5x5UnitMMX and Convolve5x5ShiftMMX, references the LaneEmulation pair; plain:
// PlainLanes-inl.h, references Convolve5x5UnitPlain, Convolve5x5ShiftPlain, Convolve5x5Divide.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convolution/Convolve5x5_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "convolution/Convolve5x5.h"
#include "convolution/Kernels.h"
#include "convolution/LaneArithmetic.h"
#include "convolution/dispatch/Frame.h"
#include "convolution/dispatch/Lanes.h"
#include "convolution/lanes/ExactLanes-inl.h"
#include "convolution/lanes/Lanes-inl.h"
#include "convolution/lanes/PlainLanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

#if ORVANE_LANE_BODIES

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
            ForEachVectorIn(count, step, [&](std::int32_t i) {
                V16 pEven, pOdd;
                LoadPixels(row + i, pEven, pOdd);
                hn::StoreU(pEven, d, even[r] + 2 * i);
                hn::StoreU(pOdd, d, odd[r] + 2 * i);
            });
        }
    }
};

// Products keep their low 16 bits. The unit form adds all 25 in row-major order with signed
// saturation; the shift form adds each kernel row's five with saturation, shifts that row sum
// logically, adds the five shifted rows with saturation, then the bias's low 16 bits.
template <bool kShiftRows>
void Filter5x5Split(TBitmap32& destination, const TBitmap32& source, const std::int16_t* kernel,
                    std::int32_t shift, std::int32_t bias) {
    const D16 d;
    TapVectors<D16, 25> taps;
    for (int i = 0; i < 25; ++i) taps.Set(i, kernel[i]);
    const LogicalShift shiftRight(shift);
    const V16 add = hn::Set(d, lane::Low16(bias));
    const std::int32_t step = PixelsPerVector();
    const std::int32_t end = source.Width() - 2;  // one past the last interior column
    SplitRows rows;

    // One kernel row over the split pixels: the saturated sum in tap order.
    const auto rowSum = [&](const std::int16_t* half, int r) {
        V16 sum = hn::Mul(hn::LoadU(d, half), taps[5 * r]);
        for (int c = 1; c < 5; ++c)
            sum = hn::SaturatedAdd(sum, hn::Mul(hn::LoadU(d, half + 2 * c), taps[5 * r + c]));
        return sum;
    };
    const auto output = [&](const std::int16_t* const* halves, std::int32_t at) {
        V16 acc = hn::Zero(d);
        for (int r = 0; r < 5; ++r) {
            const std::int16_t* half = halves[r] + at;
            if (kShiftRows) {
                acc = hn::SaturatedAdd(acc, shiftRight(rowSum(half, r)));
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
            ForEachVectorIn(n, step, [&](std::int32_t j) {
                StorePacked(output(evens, 2 * j), output(odds, 2 * j),
                            destination.PixelPointer(x0 + j, y));
            });
            x0 += n;
        }
    }
}

// A preset's class taps and row classes, for the bodies compiled for it.
struct TPresetShape {
    TClassPattern pattern;
    TRowClasses rows;
};

// The ring bodies compiled for the class-tap patterns of the presets whose rows the ring keeps
// on their own (the Laplacian and the mean removal; the other presets are separable or have
// few taps), on the widths most processors run: the mean removal's row sums then take one
// multiply where they took six. On AVX-512 that took the mean removal from 2.5 to 2.1 times the
// copy (the photograph; 3.0 to 2.3 on 3840x2160) and the Laplacian 0 to 5% (AVX2, callgrind: 22%
// and 13% fewer instructions). The two bodies add 10 to 20 s to this file's compile (40 to 50 s
// before, 50 to 56 s after, on a loaded 2-core machine); sanitizer and fuzzer builds
// (ORVANE_LEAN_5X5_BODIES) keep to the every-tap-multiplied one.
#if (HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL || HWY_TARGET == HWY_AVX2) && \
    !defined(ORVANE_LEAN_5X5_BODIES)
constexpr TPresetShape PresetShape(std::size_t preset) {
    std::int16_t taps[25] = {};
    for (int i = 0; i < 25; ++i) taps[i] = lane::Low16(Filters5x5[preset].taps[i]);
    return {ClassPatternOf<2, true>(taps), RowClassesOf<2>(taps)};
}
constexpr std::array<TPresetShape, 2> kPresetShapes{PresetShape(4), PresetShape(5)};
#else
constexpr std::array<TPresetShape, 0> kPresetShapes{};
#endif

// FilterExact's unit form, mirrored, through the body of the kernel's pattern and row classes
// where one is compiled; false where none is.
template <std::size_t... kI>
bool FilterExactByPattern(TBitmap32& destination, const TBitmap32& source,
                          const ExactKernel<2>& exact, const std::int16_t* taps,
                          std::index_sequence<kI...>) {
    [[maybe_unused]] const TClassPattern pattern = ClassPatternOf<2, true>(taps);
    [[maybe_unused]] const TRowClasses rows = RowClassesOf<2>(taps);
    return ((pattern == kPresetShapes[kI].pattern && rows == kPresetShapes[kI].rows &&
             (FilterExact<2, ExactFinish::kNone, true, kPresetShapes[kI].pattern,
                          kPresetShapes[kI].rows>(destination, source, exact, 0, 0),
              true)) ||
            ...);
}

// Kernels whose sums cannot saturate take an exact road: straight from the source where they
// have few taps, else over row sums, mirrored pairs sharing a multiply where the rows are
// mirror-symmetric. Every other kernel takes the lane steps over split rows.
template <bool kShiftRows>
void Filter5x5(TBitmap32& destination, const TBitmap32& source, const TConvolutionKernel5x5& kernel,
               std::int32_t shift, std::int32_t bias) {
    std::int16_t taps[25];
    for (int i = 0; i < 25; ++i) taps[i] = lane::Low16(kernel.taps[i]);
    constexpr ExactFinish kFinish = kShiftRows ? ExactFinish::kShiftRows : ExactFinish::kNone;
    const ExactKernel<2> exact(taps, kFinish, shift);
    if (!exact.usable) {
        Filter5x5Split<kShiftRows>(destination, source, taps, shift, bias);
    } else if (exact.nonzero <= kSparseTaps) {
        FilterSparse<2, kFinish>(destination, source, exact, shift, bias);
    } else if (exact.mirrored) {
        if (!kShiftRows && !exact.separable &&
            FilterExactByPattern(destination, source, exact, taps,
                                 std::make_index_sequence<kPresetShapes.size()>())) {
            return;
        }
        FilterExact<2, kFinish, true>(destination, source, exact, shift, bias);
    } else {
        FilterExact<2, kFinish, false>(destination, source, exact, shift, bias);
    }
}

// The plain forms' 16-bit sums (FilterNarrowWords' proof, which its callers have checked) over
// the packed road's ring of row sums, where it takes fewer steps than the direct sums:
// - Separable kernels: every step of the ring is a sum or product modulo 2^16, so the lanes
//   hold the same S modulo 2^16, and the finish is the same. The ring keeps one row sum per
//   source row, which the output weighs by each row's factor: 10 multiplies an output vector
//   where the direct sums take 25 (the binomial 5x5 shift, AVX2: 20.6-34.2 ms to 14.8-18.3 on
//   the photograph, 67.6-88.0 to 28.8-40.2 on 3840 x 2160, alternated runs).
// - No shift and no bias (the unit form), a kernel the packed unit form's proof covers (S exact
//   within 16 bits) and one of the preset shapes that have a body of their own: clamp(S) is the
//   packed unit form's result, so its body serves. The Laplacian on AVX2, one call on the
//   photograph (callgrind): 110.1M instructions direct, 37.7M through the ring.
// Other kernels keep the direct sums: the ring's every-tap body took the Laplacian longer on
// AVX-512 (11.8-12.4 ms against 13.7-28.8). So do kernels with few taps.
struct RingRows5x5 {
    static bool Filter(TBitmap32& destination, const TBitmap32& source, const std::int32_t* taps,
                       int count, std::int16_t bias) {
        std::int16_t low[25];
        for (int i = 0; i < 25; ++i) low[i] = lane::Low16(taps[i]);
        const ExactKernel<2> exact(low, ExactFinish::kShiftSum, count);
        if (exact.nonzero <= kSparseTaps) return false;
        if (!exact.separable) {
            if (count != 0 || bias != 0) return false;
            const ExactKernel<2> unit(low, ExactFinish::kNone, 0);
            return unit.usable && unit.mirrored &&
                   FilterExactByPattern(destination, source, unit, low,
                                        std::make_index_sequence<kPresetShapes.size()>());
        }
        if (exact.mirrored) {
            FilterExact<2, ExactFinish::kShiftSum, true>(destination, source, exact, count, bias);
        } else {
            FilterExact<2, ExactFinish::kShiftSum, false>(destination, source, exact, count, bias);
        }
        return true;
    }
};

void Convolve5x5UnitLanes(TBitmap32& destination, const TBitmap32& source,
                          const TConvolutionKernel5x5& kernel, std::int32_t) {
    if (!CopyAndCheckSize(destination, source, 5)) return;
    Filter5x5<false>(destination, source, kernel, 0, 0);
    destination.NotifyChanged();
}

void Convolve5x5ShiftLanes(TBitmap32& destination, const TBitmap32& source,
                           const TConvolutionKernel5x5& kernel, std::int32_t, std::int32_t shift,
                           std::int32_t bias) {
    if (!CopyAndCheckSize(destination, source, 5)) return;
    Filter5x5<true>(destination, source, kernel, shift, bias);
    destination.NotifyChanged();
}

// This width's bodies in the family's slots, each behind the guard.
void Convolve5x5Lanes(TFormKind kind, TVariantTable& table) {
    using Kernel = TConvolutionKernel5x5;
    if (kind == TFormKind::kPacked) {
        table.Convolve5x5UnitProc =
            Guarded<&Convolve5x5UnitLanes, &Convolve5x5UnitLaneEmulation, &TooNarrow<2>>;
        table.Convolve5x5ShiftProc =
            Guarded<&Convolve5x5ShiftLanes, &Convolve5x5ShiftLaneEmulation, &TooNarrow<2>>;
    } else {
        table.Convolve5x5UnitProc =
            Guarded<&PlainUnit<Kernel, RingRows5x5>, &Convolve5x5UnitPlain, &TooNarrow<2>>;
        table.Convolve5x5ShiftProc =
            Guarded<&PlainShift<Kernel, RingRows5x5>, &Convolve5x5ShiftPlain, &TooNarrow<2>>;
    }
    table.Convolve5x5DivideProc = Guarded<&PlainDivide<&Convolve5x5Divide, Kernel, RingRows5x5>,
                                          &Convolve5x5Divide, &TooNarrow<2>>;
}

#else
// Highway's one-lane target and its emulation add nothing: the routines without vectors stay.
void Convolve5x5Lanes(TFormKind, TVariantTable&) {}
#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvane {

HWY_EXPORT(Convolve5x5Lanes);

void FillConvolve5x5(TTarget target, TVariantTable& table) {
    if (target.kind == TFormKind::kPacked) {
        table.Convolve5x5UnitProc = Guarded<&Convolve5x5UnitLaneEmulation>;
        table.Convolve5x5ShiftProc = Guarded<&Convolve5x5ShiftLaneEmulation>;
    } else {
        table.Convolve5x5UnitProc = Guarded<&Convolve5x5UnitPlain>;
        table.Convolve5x5ShiftProc = Guarded<&Convolve5x5ShiftPlain>;
    }
    table.Convolve5x5DivideProc = Guarded<&Convolve5x5Divide>;
    FillWidth(HWY_DISPATCH_TABLE(Convolve5x5Lanes), target, table);
}

}  // namespace orvane
#endif
