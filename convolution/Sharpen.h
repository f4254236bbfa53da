// Fixed sharpen 0 -1 0 / -1 5 -1 / 0 -1 0, clamped to 0..255. Both forms are bit-identical;
// every channel is filtered, alpha included. Here the code without vectors (vector bodies:
// Sharpen_lanes.cpp), for two distinct bitmaps.
#pragma once

#include "convolution/dispatch/Procs.h"

namespace orvane {

void SharpenPlain(TBitmap32& destination, const TBitmap32& source);
void SharpenLaneEmulation(TBitmap32& destination, const TBitmap32& source);

void FillSharpen(TTarget target, TVariantTable& table);

}  // namespace orvane
