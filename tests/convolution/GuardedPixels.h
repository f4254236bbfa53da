// Pixel buffers beside an inaccessible page, so that a load or store past the image's last
// pixel, or before its first, faults at once in any build rather than only under a sanitizer.
#pragma once

#include <cstdint>

#include "platform/Bitmap32.h"

namespace orvane::testing {

enum class TGuardSide : std::uint8_t {
    kEnd,    // the last pixel's last byte is the last one before the page; the start is unaligned
    kStart,  // the first pixel starts right after the page, page aligned
};

// Allocates through mmap; set it on a bitmap before sizing it (TBitmap32::SetPixelAllocator).
TPixelAllocator GuardedPixels(TGuardSide side);

// "end" or "start", for messages.
const char* GuardSideName(TGuardSide side);

}  // namespace orvane::testing
