// The routine types of the variant table's slots. Destination first, source second,
// kernel third; tap count, shift and bias are signed 32-bit. No routine reads the tap count.
#pragma once

#include <cstdint>

#include "convolution/Kernels.h"
#include "platform/Bitmap32.h"

namespace orvane {

// A declaration is enough here, because TFill is only a pointer type, and a function type may name
// an incomplete class even as a by-value parameter. Code that defines or calls a fill needs the
// full TTarget, and so has to include Variants.h.
struct TTarget;
// Passed to a fill by reference, so the fill sets slots in the caller's own table. The kernel type
// in each signature below stops a 3x3 routine from landing in a 5x5 slot. Shift and bias are both
// plain 32-bit integers, though, so the compiler cannot notice if a routine takes them in the
// opposite order. The divisor has no parameter because it travels inside the kernel.
struct TVariantTable;
// Fills the slots of one family for one target (Variants.h).
using TFill = void (*)(TTarget target, TVariantTable& table);

using TBitmapProc = void (*)(TBitmap32& destination, const TBitmap32& source);
using TColorDistanceProc = std::int32_t (*)(TColor32 first, TColor32 second);

using TConvolve3x3UnitProc = void (*)(TBitmap32& destination, const TBitmap32& source,
                                      const TConvolutionKernel3x3& kernel, std::int32_t tapCount);
using TConvolve3x3ShiftProc = void (*)(TBitmap32& destination, const TBitmap32& source,
                                       const TConvolutionKernel3x3& kernel, std::int32_t tapCount,
                                       std::int32_t shift, std::int32_t bias);
using TConvolve3x3DivideProc = void (*)(TBitmap32& destination, const TBitmap32& source,
                                        const TConvolutionKernel3x3& kernel, std::int32_t tapCount,
                                        std::int32_t bias);

using TConvolve5x5UnitProc = void (*)(TBitmap32& destination, const TBitmap32& source,
                                      const TConvolutionKernel5x5& kernel, std::int32_t tapCount);
using TConvolve5x5ShiftProc = void (*)(TBitmap32& destination, const TBitmap32& source,
                                       const TConvolutionKernel5x5& kernel, std::int32_t tapCount,
                                       std::int32_t shift, std::int32_t bias);
using TConvolve5x5DivideProc = void (*)(TBitmap32& destination, const TBitmap32& source,
                                        const TConvolutionKernel5x5& kernel, std::int32_t tapCount,
                                        std::int32_t bias);

using TConvolve7x7DivideProc = void (*)(TBitmap32& destination, const TBitmap32& source,
                                        const TConvolutionKernel7x7& kernel, std::int32_t tapCount,
                                        std::int32_t bias);

}  // namespace orvane
