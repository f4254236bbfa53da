// General 7x7 convolution with divisor and bias, plain only; the scalar code, for two distinct
// bitmaps (vector body: Convolve7x7_lanes.cpp).
#pragma once

#include <cstdint>

#include "convolution/dispatch/Procs.h"

namespace orvane {

// Truncating division, bias added after it; a border of three keeps the source's pixels.
// A divisor of 0 divides by 1 and INT_MIN / -1 wraps to INT_MIN.
void Convolve7x7Divide(TBitmap32& destination, const TBitmap32& source,
                       const TConvolutionKernel7x7& kernel, std::int32_t tapCount,
                       std::int32_t bias);

void FillConvolve7x7(TTarget target, TVariantTable& table);

}  // namespace orvane
