// 3x3 kernel routines behind the unit, shift and divide slots. All start with CopyFrom and
// filter every channel, alpha included, leaving the outermost rows and columns as copied.
#pragma once

#include "convolution/Procs.h"

namespace orvane {

// Packed lanes: products keep their low 16 bits, saturating adds in tap order, the bias's low
// 16 bits. Run on the active lane width; they notify after filtering.
void Convolve3x3UnitMMX(TBitmap32& destination, const TBitmap32& source,
                        const TConvolutionKernel3x3& kernel, std::int32_t tapCount);
void Convolve3x3ShiftMMX(TBitmap32& destination, const TBitmap32& source,
                         const TConvolutionKernel3x3& kernel, std::int32_t tapCount,
                         std::int32_t shift, std::int32_t bias);

// 32-bit arithmetic per channel, wrapping; the shift is logical on the 32-bit pattern.
void Convolve3x3UnitPlain(TBitmap32& destination, const TBitmap32& source,
                          const TConvolutionKernel3x3& kernel, std::int32_t tapCount);
void Convolve3x3ShiftPlain(TBitmap32& destination, const TBitmap32& source,
                           const TConvolutionKernel3x3& kernel, std::int32_t tapCount,
                           std::int32_t shift, std::int32_t bias);
// Truncating division; a divisor of 0 divides by 1 and INT_MIN / -1 wraps to INT_MIN.
void Convolve3x3Divide(TBitmap32& destination, const TBitmap32& source,
                       const TConvolutionKernel3x3& kernel, std::int32_t tapCount,
                       std::int32_t bias);

// The lane arithmetic emulated one pixel at a time: the MMX forms' reference, and their form
// on processors without vector lanes.
void Convolve3x3UnitLaneEmulation(TBitmap32& destination, const TBitmap32& source,
                                  const TConvolutionKernel3x3& kernel, std::int32_t tapCount);
void Convolve3x3ShiftLaneEmulation(TBitmap32& destination, const TBitmap32& source,
                                   const TConvolutionKernel3x3& kernel, std::int32_t tapCount,
                                   std::int32_t shift, std::int32_t bias);

}  // namespace orvane
