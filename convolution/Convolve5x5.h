// 5x5 kernel routines behind the unit, shift and divide slots, in the code that runs without
// vectors (vector bodies: Convolve5x5_lanes.cpp); a border of two keeps the source's pixels.
// As in Convolve3x3.h, one bitmap as both source and destination is the guard's business.
#pragma once

#include "convolution/dispatch/Procs.h"

namespace orvane {

void Convolve5x5UnitPlain(TBitmap32& destination, const TBitmap32& source,
                          const TConvolutionKernel5x5& kernel, std::int32_t tapCount);
void Convolve5x5ShiftPlain(TBitmap32& destination, const TBitmap32& source,
                           const TConvolutionKernel5x5& kernel, std::int32_t tapCount,
                           std::int32_t shift, std::int32_t bias);
// Truncating division; a divisor of 0 divides by 1 and INT_MIN / -1 wraps to INT_MIN.
void Convolve5x5Divide(TBitmap32& destination, const TBitmap32& source,
                       const TConvolutionKernel5x5& kernel, std::int32_t tapCount,
                       std::int32_t bias);

// The packed lanes emulated; the shift form shifts each kernel row's partial sum, then adds the
// rows with saturation, then the bias.
void Convolve5x5UnitLaneEmulation(TBitmap32& destination, const TBitmap32& source,
                                  const TConvolutionKernel5x5& kernel, std::int32_t tapCount);
void Convolve5x5ShiftLaneEmulation(TBitmap32& destination, const TBitmap32& source,
                                   const TConvolutionKernel5x5& kernel, std::int32_t tapCount,
                                   std::int32_t shift, std::int32_t bias);

void FillConvolve5x5(TTarget target, TVariantTable& table);

}  // namespace orvane
