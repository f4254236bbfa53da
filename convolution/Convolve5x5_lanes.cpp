// The lane bodies of Convolve5x5UnitMMX and Convolve5x5ShiftMMX, once per vector width.
// Plain twins: Convolve5x5UnitPlain, Convolve5x5ShiftPlain; reference: the LaneEmulation pair.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convolution/Convolve5x5_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "convolution/Convolve5x5.h"
#include "convolution/Frame.h"
#include "convolution/LaneArithmetic.h"
#include "convolution/Lanes-inl.h"
#include "convolution/Lanes.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR

// Products keep their low 16 bits. The unit form adds all 25 in row-major order with signed
// saturation; the shift form adds each kernel row's five with saturation, shifts that row sum
// logically, adds the five shifted rows with saturation, then the bias's low 16 bits.
template <bool kShiftRows>
void Filter5x5(TBitmap32& destination, const TBitmap32& source,
               const TConvolutionKernel5x5& kernel, std::int32_t shift, std::int32_t bias) {
    const D16 d;
    V16 taps[25];
    TapKind kinds[25];
    for (int i = 0; i < 25; ++i) {
        taps[i] = hn::Set(d, lane::Low16(kernel.taps[i]));
        kinds[i] = KindOf(lane::Low16(kernel.taps[i]));
    }
    const LogicalShift shiftRight(shift);
    const V16 add = hn::Set(d, lane::Low16(bias));
    ForEachInteriorVector(source.Width(), source.Height(), 2, [&](std::int32_t x, std::int32_t y) {
        V16 even = hn::Zero(d);
        V16 odd = hn::Zero(d);
        for (int r = 0; r < 5; ++r) {
            const TColor32* row = source.PixelPointer(x - 2, y - 2 + r);
            if (kShiftRows) {
                V16 rowEven = hn::Zero(d);
                V16 rowOdd = hn::Zero(d);
                for (int c = 0; c < 5; ++c) {
                    AccumulateTap(kinds[5 * r + c], taps[5 * r + c], row + c, rowEven, rowOdd);
                }
                // Row 0 starts the sum; 0 +sat row is the row.
                even = hn::SaturatedAdd(even, shiftRight(rowEven));
                odd = hn::SaturatedAdd(odd, shiftRight(rowOdd));
            } else {
                for (int c = 0; c < 5; ++c) {
                    AccumulateTap(kinds[5 * r + c], taps[5 * r + c], row + c, even, odd);
                }
            }
        }
        if (kShiftRows) {
            even = hn::SaturatedAdd(even, add);
            odd = hn::SaturatedAdd(odd, add);
        }
        StorePixels(even, odd, destination.PixelPointer(x, y));
    });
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
