// JPEG decoding through libjpeg's 6.2 interface: full scale, accurate integer IDCT,
// fancy upsampling, no quantisation or dithering. Alpha of every pixel is 255.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Bitmap32.h"
#include "platform/PictureLoader.h"

namespace orvane {

// Every scan of a multi-scan JPEG is a pass over the whole coefficient buffer, and a scan
// header costs ten bytes: without a limit a few kilobytes claiming a large picture keep
// the decoder busy for minutes. libjpeg's own progressive scripts write 6 to 10 scans.
inline constexpr int kMaxJpegScans = 100;

// Resizes the target to the header's size and decodes into it, then notifies. Fatal
// libjpeg errors throw EJpegError "Erreur JPEG #<code>"; warnings are ignored. A header
// above maxPixels throws EPictureError before the bitmap is touched; more than
// kMaxJpegScans scans throws EPictureError. If decoding fails after the header, the
// bitmap keeps the header's size and the rows not decoded are opaque black.
void DecodeJpeg(std::span<const std::uint8_t> data, TBitmap32& target, std::uint64_t maxPixels);
// The same with the loader's limit, kMaxPicturePixels.
void DecodeJpeg(std::span<const std::uint8_t> data, TBitmap32& target);

}  // namespace orvane
