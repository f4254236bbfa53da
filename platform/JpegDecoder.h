// JPEG decoding through libjpeg's 6.2 interface: full scale, accurate integer IDCT,
// fancy upsampling, no quantisation or dithering. Alpha of every pixel is 255.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Bitmap32.h"

namespace orvane {

// Resizes the target to the header's size and decodes into it, then notifies. Fatal
// libjpeg errors throw EJpegError "Erreur JPEG #<code>"; warnings are ignored. A header
// above kMaxPicturePixels throws EPictureError before the bitmap is touched. If decoding
// fails after the header, the bitmap keeps the header's size and the rows not decoded
// are opaque black.
void DecodeJpeg(std::span<const std::uint8_t> data, TBitmap32& target);

}  // namespace orvane
