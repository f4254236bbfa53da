// Fixed 3x3 binomial blur 1 2 1 / 2 4 2 / 1 2 1, shifted right by 4. Both forms are
// bit-identical; every channel is filtered, alpha included. Here the code without vectors
// (vector bodies: GaussianBlur_lanes.cpp), for two distinct bitmaps.
#pragma once

#include "convolution/dispatch/Procs.h"

namespace orvane {

void GaussianBlurPlain(TBitmap32& destination, const TBitmap32& source);
void GaussianBlurLaneEmulation(TBitmap32& destination, const TBitmap32& source);

void FillGaussianBlur(TTarget target, TVariantTable& table);

}  // namespace orvane
