// The frame every filter starts with: the destination becomes a copy of the source, and the
// filter goes on only when the source is at least as large as the kernel.
#pragma once

#include <cstdint>

#include "platform/Bitmap32.h"

namespace orvane {

inline bool CopyAndCheckSize(TBitmap32& destination, const TBitmap32& source,
                             std::int32_t kernelSize) {
    destination.CopyFrom(source);
    return source.Width() >= kernelSize && source.Height() >= kernelSize;
}

}  // namespace orvane

namespace orvane {

// The routines read the source while they write the destination. Handed one bitmap as both,
// they filter from a private copy instead, so the result is the one two bitmaps would give.
template <class Filter>
void FilterFromCopy(const TBitmap32& source, Filter&& filter) {
    TBitmap32 copy;
    copy.CopyFrom(source);
    filter(static_cast<const TBitmap32&>(copy));
}

}  // namespace orvane
