// Row-access 3x3 convolution, in place on one bitmap through a temporary copy. Filters red,
// green and blue; computed pixels get alpha 255; the outermost rows and columns keep theirs.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/Bitmap32.h"

namespace orvane {

inline constexpr std::array<std::int32_t, 9> ScanlineKernel{-1, -1, -1, -1, 9, -1, -1, -1, -1};

// Limits a value to 0..255.
constexpr std::int32_t ClampByte(std::int32_t value) noexcept {
    return value > 254 ? 255 : (value < 1 ? 0 : value);
}

// Uses exactly elements 0 to 8 of the kernel as taps; a kernel of fewer than nine elements
// throws EConvolutionError before anything is written. A divisor of 0 applies the taps as if
// the divisor were 1, as the dispatchers do. Throws EBitmapError "The source is nil" for a
// null bitmap.
void ConvolveScanline(std::span<const std::int32_t> kernel, std::uint16_t divisor,
                      TBitmap32* bitmap);

}  // namespace orvane
