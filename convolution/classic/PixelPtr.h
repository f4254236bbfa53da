// Pixel-pointer 3x3 convolution: nine running source cursors and one destination cursor.
// Filters red, green and blue; computed pixels get alpha 255.
#pragma once

#include <cstdint>

#include "convolution/Kernels.h"
#include "platform/Bitmap32.h"

namespace orvane {

// Divisor 0 applies the taps as if it were 1; a divisor of -1 negates with wrap-around.
void ConvolvePixelPtr(TBitmap32& destination, const TBitmap32& source,
                      const TConvolutionKernel3x3& kernel, std::int32_t tapCount);

}  // namespace orvane
