// The fixed "Mean removal high pass" filter in packed 16-bit lanes, reaching every pixel
// through ReadPixel/WritePixel. Source first. The destination is resized, not copied, so its
// border keeps what it held; computed pixels get alpha 255.
#pragma once

#include <cstdint>

#include "platform/Bitmap32.h"

namespace orvane {

void ConvolveMMXFixed(const TBitmap32& source, TBitmap32& destination, std::int32_t unused);

}  // namespace orvane
