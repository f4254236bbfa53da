/*
 * Convolves a bitmap in place: the original pixels go into a private copy, and each band reads
 * that copy while writing its own rows of the bitmap. Both arguments are checked before the first
 * copy or write, so a rejected call leaves the bitmap as it was. The copy, the taps and the
 * divisor stay unchanged while the bands run, so they are shared without locking.
 */
#include "convolution/classic/Scanline.h"

#include "convolution/Arithmetic.h"
#include "convolution/Errors.h"
#include "convolution/dispatch/Bands.h"
#include "platform/Color.h"

namespace orvane {

namespace {

// One channel over the nine neighbours, fetched anew per channel as the row walk does.
template <std::int32_t (*ChannelOf)(TColor32)>
std::int32_t FilterChannel(const std::int32_t* taps, const TColor32* above, const TColor32* row,
                           const TColor32* below, std::int32_t x, std::int32_t divisor) {
    // The sum is unsigned so that an overflow wraps instead of being undefined.
    std::uint32_t sum = 0;
    const TColor32* rows[3] = {above, row, below};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Taps are stored row by row: r = 2, c = 0 applies tap 6 to the lower left neighbour.
            sum += plain::MulWrap(taps[3 * r + c], ChannelOf(rows[r][x - 1 + c]));
        }
    }
    // With ScanlineKernel, divisor 1 and neighbours of 100, a centre of 80 gives 720 - 800 = -80,
    // clamped to 0, and a centre of 150 gives 550, clamped to 255.
    return ClampByte(static_cast<std::int32_t>(plain::DivideTruncating(sum, divisor)));
}

}  // namespace

void ConvolveScanline(std::span<const std::int32_t> kernel, std::uint16_t divisor,
                      TBitmap32* bitmap) {
    if (kernel.size() < 9) throw EConvolutionError("The kernel needs nine taps");
    TBitmap32 copy;
    // Has to come before the next line, which dereferences the bitmap.
    CheckBitmapPair(&copy, bitmap);
    copy.CopyFrom(*bitmap);

    const std::int32_t width = bitmap->Width();
    const std::int32_t height = bitmap->Height();
    const std::int32_t* taps = kernel.data();
    // Small images need no test of their own: a height below 3 leaves no rows here, and a width
    // below 3 no columns below.
    ForEachBand(1, height - 1, width, [&](TBand band) {
        for (std::int32_t y = band.y0; y < band.y1; ++y) {
            TColor32* out = bitmap->RowPointer(y);
            const TColor32* above = copy.RowPointer(y - 1);
            const TColor32* row = copy.RowPointer(y);
            const TColor32* below = copy.RowPointer(y + 1);
            for (std::int32_t x = 1; x < width - 1; ++x) {
                const std::int32_t red = FilterChannel<RedOf>(taps, above, row, below, x, divisor);
                const std::int32_t green =
                    FilterChannel<GreenOf>(taps, above, row, below, x, divisor);
                const std::int32_t blue =
                    FilterChannel<BlueOf>(taps, above, row, below, x, divisor);
                out[x] = PackARGB(255, red, green, blue);
            }
        }
    });
}

}  // namespace orvane
