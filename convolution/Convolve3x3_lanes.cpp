// The 3x3 family's vector bodies, once per width, and the fill of its slots. Packed lanes:
// Convolve3x3UnitMMX and Convolve3x3ShiftMMX, references the LaneEmulation pair; plain:
// PlainLanes-inl.h, references Convolve3x3UnitPlain, Convolve3x3ShiftPlain, Convolve3x3Divide.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convolution/Convolve3x3_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "convolution/Convolve3x3.h"
#include "convolution/Frame.h"
#include "convolution/LaneArithmetic.h"
#include "convolution/Lanes-inl.h"
#include "convolution/Lanes.h"
#include "convolution/PlainLanes-inl.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR

// Per lane: p_i = low 16 bits of v_i * t_i; acc = p_0 +sat p_1 +sat ... +sat p_8 in tap
// order; `finish` (nothing, or shift and bias); pack to bytes with unsigned saturation.
// Rows go in pairs: each of the four source rows under a pair is split once per column offset
// and feeds both sums, each still in its own tap order. That saves a third of the splitting,
// which is most of the work besides the sums.
template <class Finish>
void Filter3x3(TBitmap32& destination, const TBitmap32& source, const TConvolutionKernel3x3& kernel,
               const Finish& finish) {
    const D16 d;
    TapVectors<D16, 9> taps;
    TapKind kinds[9];
    for (int i = 0; i < 9; ++i) {
        taps.Set(i, lane::Low16(kernel.taps[i]));
        kinds[i] = KindOf(lane::Low16(kernel.taps[i]));
    }
    const auto oneRow = [&](std::int32_t x, std::int32_t y) {
        // Starting from 0 and adding p_0 with saturation is p_0.
        V16 even = hn::Zero(d);
        V16 odd = hn::Zero(d);
        for (int r = 0; r < 3; ++r) {
            const TColor32* row = source.PixelPointer(x - 1, y - 1 + r);
            for (int c = 0; c < 3; ++c) {
                AccumulateTap(kinds[3 * r + c], taps[3 * r + c], row + c, even, odd);
            }
        }
        StorePixels(finish(even), finish(odd), destination.PixelPointer(x, y));
    };
    const auto twoRows = [&](std::int32_t x, std::int32_t y) {  // rows y and y + 1
        V16 even0 = hn::Zero(d);
        V16 odd0 = hn::Zero(d);
        V16 even1 = hn::Zero(d);
        V16 odd1 = hn::Zero(d);
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) {
            const TColor32* row = source.PixelPointer(x - 1, y - 1 + r);
#pragma GCC unroll 3
            for (int c = 0; c < 3; ++c) {
                const TapKind upper = r < 3 ? kinds[3 * r + c] : TapKind::kSkip;
                const TapKind lower = r > 0 ? kinds[3 * (r - 1) + c] : TapKind::kSkip;
                if (upper == TapKind::kSkip && lower == TapKind::kSkip) continue;
                V16 pEven, pOdd;
                LoadPixels(row + c, pEven, pOdd);
                if (r < 3) AccumulateTap(upper, taps[3 * r + c], pEven, pOdd, even0, odd0);
                if (r > 0) AccumulateTap(lower, taps[3 * (r - 1) + c], pEven, pOdd, even1, odd1);
            }
        }
        StorePixels(finish(even0), finish(odd0), destination.PixelPointer(x, y));
        StorePixels(finish(even1), finish(odd1), destination.PixelPointer(x, y + 1));
    };
    ForEachInteriorVectorInRowPairs(source.Width(), source.Height(), 1, twoRows, oneRow);
}

void Convolve3x3UnitLanes(TBitmap32& destination, const TBitmap32& source,
                          const TConvolutionKernel3x3& kernel, std::int32_t) {
    if (!CopyAndCheckSize(destination, source, 3)) return;
    Filter3x3(destination, source, kernel, [](V16 acc) { return acc; });
    destination.NotifyChanged();
}

void Convolve3x3ShiftLanes(TBitmap32& destination, const TBitmap32& source,
                           const TConvolutionKernel3x3& kernel, std::int32_t, std::int32_t shift,
                           std::int32_t bias) {
    if (!CopyAndCheckSize(destination, source, 3)) return;
    const LogicalShift shiftRight(shift);
    const V16 add = hn::Set(D16(), lane::Low16(bias));
    Filter3x3(destination, source, kernel,
              [&](V16 acc) { return hn::SaturatedAdd(shiftRight(acc), add); });
    destination.NotifyChanged();
}

// This width's bodies in the family's slots, each behind the guard.
void Convolve3x3Lanes(TFormKind kind, TVariantTable& table) {
    using Kernel = TConvolutionKernel3x3;
    if (kind == TFormKind::kPacked) {
        table.Convolve3x3UnitProc =
            Guarded<&Convolve3x3UnitLanes, &Convolve3x3UnitLaneEmulation, &TooNarrow<1>>;
        table.Convolve3x3ShiftProc =
            Guarded<&Convolve3x3ShiftLanes, &Convolve3x3ShiftLaneEmulation, &TooNarrow<1>>;
    } else {
        table.Convolve3x3UnitProc =
            Guarded<&PlainUnit<Kernel>, &Convolve3x3UnitPlain, &TooNarrow<1>>;
        table.Convolve3x3ShiftProc =
            Guarded<&PlainShift<Kernel>, &Convolve3x3ShiftPlain, &TooNarrow<1>>;
    }
    table.Convolve3x3DivideProc =
        Guarded<&PlainDivide<&Convolve3x3Divide, Kernel>, &Convolve3x3Divide, &TooNarrow<1>>;
}

#else
// Highway's one-lane target adds nothing: the routines without vectors stay.
void Convolve3x3Lanes(TFormKind, TVariantTable&) {}
#endif  // HWY_TARGET != HWY_SCALAR

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvane {

HWY_EXPORT(Convolve3x3Lanes);

void FillConvolve3x3(TTarget target, TVariantTable& table) {
    if (target.kind == TFormKind::kPacked) {
        table.Convolve3x3UnitProc = Guarded<&Convolve3x3UnitLaneEmulation>;
        table.Convolve3x3ShiftProc = Guarded<&Convolve3x3ShiftLaneEmulation>;
    } else {
        table.Convolve3x3UnitProc = Guarded<&Convolve3x3UnitPlain>;
        table.Convolve3x3ShiftProc = Guarded<&Convolve3x3ShiftPlain>;
    }
    table.Convolve3x3DivideProc = Guarded<&Convolve3x3Divide>;
    FillWidth(HWY_DISPATCH_TABLE(Convolve3x3Lanes), target, table);
}

}  // namespace orvane
#endif
