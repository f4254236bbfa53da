/*
 * Applies nine signed taps to the red, green and blue of each interior pixel, summing in wrapping
 * 32-bit arithmetic and dividing and clamping once per channel. The destination first becomes a
 * full copy of the source, so the outermost rows and columns end up unfiltered. Bands of interior
 * rows are then written over that copy, and because they read the source alone, their order does
 * not matter.
 */
#include "convolution/classic/PixelPtr.h"

#include "convolution/Arithmetic.h"
#include "convolution/dispatch/Frame.h"
#include "platform/Color.h"

namespace orvane {

void ConvolvePixelPtr(TBitmap32& destination, const TBitmap32& source,
                      const TConvolutionKernel3x3& kernel, std::int32_t tapCount) {
    // The recursion ends after one level, since the copy is a different object from the
    // destination.
    if (&destination == &source) {
        return FilterFromCopy(source, [&](const TBitmap32& copy) {
            ConvolvePixelPtr(destination, copy, kernel, tapCount);
        });
    }
    destination.CopyFrom(source);
    const std::int32_t width = source.Width();
    const std::int32_t height = source.Height();
    // Without an interior, the copy just made is already the result.
    if (width < 3 || height < 3) return;

    ForEachBand(1, height - 1, width, [&](TBand band) {
        for (std::int32_t y = band.y0; y < band.y1; ++y) {
            // All ten cursors are set afresh per row, so no cursor runs into the next row.
            const TColor32* cursor[9];
            // i % 3 is the column and i / 3 the row, so tap 5 starts at (2, y), right of the first
            // output pixel.
            for (int i = 0; i < 9; ++i) cursor[i] = source.PixelPointer(i % 3, y - 1 + i / 3);
            TColor32* out = destination.PixelPointer(1, y);
            for (std::int32_t n = width - 2; n > 0; --n) {
                std::uint32_t red = 0, green = 0, blue = 0;
                for (int i = 0; i < 9; ++i) {
                    const TColor32 p = *cursor[i];
                    red += plain::MulWrap(kernel.taps[i], RedOf(p));
                    green += plain::MulWrap(kernel.taps[i], GreenOf(p));
                    blue += plain::MulWrap(kernel.taps[i], BlueOf(p));
                }
                // Each channel must lie in 0..255 before packing, or its upper bits would spill
                // into the next channel.
                red = plain::ClampChannel(plain::DivideTruncating(red, kernel.divisor));
                green = plain::ClampChannel(plain::DivideTruncating(green, kernel.divisor));
                blue = plain::ClampChannel(plain::DivideTruncating(blue, kernel.divisor));
                *out = 0xFF000000u | (red << 16) | (green << 8) | blue;
                for (auto& c : cursor) ++c;
                ++out;
            }
        }
    });
}

}  // namespace orvane
