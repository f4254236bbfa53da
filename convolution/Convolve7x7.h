// General 7x7 convolution with divisor and bias, and the two colour distances.
#pragma once

#include <cstdint>

#include "convolution/Procs.h"

namespace orvane {

// Truncating division, bias added after it; a border of three keeps the source's pixels.
// A divisor of 0 divides by 1 and INT_MIN / -1 wraps to INT_MIN.
void Convolve7x7Divide(TBitmap32& destination, const TBitmap32& source,
                       const TConvolutionKernel7x7& kernel, std::int32_t tapCount,
                       std::int32_t bias);

// Sum of the squared channel differences, alpha included: 0..260100.
std::int32_t ColorDistanceSqPlain(TColor32 first, TColor32 second) noexcept;
std::int32_t ColorDistanceSqMMX(TColor32 first, TColor32 second) noexcept;
// Sum of the absolute channel differences, alpha included: 0..1020.
std::int32_t ColorDistanceAbsPlain(TColor32 first, TColor32 second) noexcept;
std::int32_t ColorDistanceAbsMMX(TColor32 first, TColor32 second) noexcept;

}  // namespace orvane
