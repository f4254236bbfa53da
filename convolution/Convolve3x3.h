// 3x3 kernel routines behind the unit, shift and divide slots, in the code that runs without
// vectors; the vector bodies are in Convolve3x3_lanes.cpp. All start with CopyFrom and filter
// every channel, alpha included, leaving the outermost rows and columns as copied. Source and
// destination are two bitmaps; the table's guard takes care of one bitmap given as both.
#pragma once

#include "convolution/dispatch/Procs.h"

namespace orvane {

// The plain forms: 32-bit arithmetic per channel, wrapping; the shift is logical on the 32-bit
// pattern.
void Convolve3x3UnitPlain(TBitmap32& destination, const TBitmap32& source,
                          const TConvolutionKernel3x3& kernel, std::int32_t tapCount);
void Convolve3x3ShiftPlain(TBitmap32& destination, const TBitmap32& source,
                           const TConvolutionKernel3x3& kernel, std::int32_t tapCount,
                           std::int32_t shift, std::int32_t bias);
// Truncating division; a divisor of 0 divides by 1 and INT_MIN / -1 wraps to INT_MIN.
void Convolve3x3Divide(TBitmap32& destination, const TBitmap32& source,
                       const TConvolutionKernel3x3& kernel, std::int32_t tapCount,
                       std::int32_t bias);

// The packed lanes ("MMX" forms: products keep their low 16 bits, saturating adds in tap order,
// the bias's low 16 bits) emulated one pixel at a time: the reference every width is tested
// against, and the packed form where there are no vectors.
void Convolve3x3UnitLaneEmulation(TBitmap32& destination, const TBitmap32& source,
                                  const TConvolutionKernel3x3& kernel, std::int32_t tapCount);
void Convolve3x3ShiftLaneEmulation(TBitmap32& destination, const TBitmap32& source,
                                   const TConvolutionKernel3x3& kernel, std::int32_t tapCount,
                                   std::int32_t shift, std::int32_t bias);

void FillConvolve3x3(TTarget target, TVariantTable& table);

}  // namespace orvane
