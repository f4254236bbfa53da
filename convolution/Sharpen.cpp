/*
 * Sharpens one bitmap into another by taking five times each pixel and subtracting its four direct
 * neighbours, channel by channel. Two scalar routines share that walk: FilterFramed hands each a
 * band of rows, and they fill its interior columns. One limits an exact signed sum at the end, the
 * other saturates at every step, and both arrive at the same bytes.
 */
#include "convolution/Sharpen.h"

#include "convolution/LaneArithmetic.h"
#include "convolution/dispatch/Frame.h"

namespace orvane {

void SharpenPlain(TBitmap32& destination, const TBitmap32& source) {
    FilterFramed<1>(destination, source, false, [&](TBand band) {
        for (std::int32_t y = band.y0; y < band.y1; ++y) {
            const TColor32* above = source.RowPointer(y - 1);
            const TColor32* row = source.RowPointer(y);
            const TColor32* below = source.RowPointer(y + 1);
            TColor32* out = destination.RowPointer(y);
            // Columns 0 and Width - 1 lack a side neighbour and are skipped; a bitmap narrower
            // than 3 gives no iterations.
            for (std::int32_t x = 1; x < source.Width() - 1; ++x) {
                TColor32 result = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    const auto at = [shift](TColor32 p) {
                        return static_cast<std::int32_t>((p >> shift) & 0xFFu);
                    };
                    const std::int32_t centre = at(row[x]);
                    // Five times the centre as the value plus four times it; -1020..1275.
                    std::int32_t value = centre + (centre << 2);
                    value -= at(above[x]);
                    value -= at(row[x - 1]);
                    value -= at(row[x + 1]);
                    value -= at(below[x]);
                    const std::int32_t limited = value < 0 ? 0 : (value > 255 ? 255 : value);
                    // The limit must come before this shift, or bits outside 0..255 would spill
                    // into other channels. Centre 200 among 100s gives 1000 - 400 = 600, stored as
                    // 255.
                    result |= static_cast<TColor32>(limited) << shift;
                }
                out[x] = result;
            }
        }
    });
}

void SharpenLaneEmulation(TBitmap32& destination, const TBitmap32& source) {
    FilterFramed<1>(destination, source, true, [&](TBand band) {
        for (std::int32_t y = band.y0; y < band.y1; ++y) {
            const TColor32* above = source.RowPointer(y - 1);
            const TColor32* row = source.RowPointer(y);
            const TColor32* below = source.RowPointer(y + 1);
            TColor32* out = destination.RowPointer(y);
            for (std::int32_t x = 1; x < source.Width() - 1; ++x) {
                TColor32 result = 0;
                for (int c = 0; c < 4; ++c) {
                    std::int16_t acc = lane::MulLow(lane::Channel(row[x], c), 5);
                    // Unsigned saturating subtraction: left, right, above, below.
                    acc = lane::SubUnsignedSaturate(acc, lane::Channel(row[x - 1], c));
                    acc = lane::SubUnsignedSaturate(acc, lane::Channel(row[x + 1], c));
                    acc = lane::SubUnsignedSaturate(acc, lane::Channel(above[x], c));
                    // Stopping at 0 on the way loses nothing, since only subtractions follow:
                    // centre 10 among 20s runs 50, 30, 10, 0, 0, and the exact -30 is limited to 0
                    // too.
                    acc = lane::SubUnsignedSaturate(acc, lane::Channel(below[x], c));
                    result |= lane::PackByte(acc) << (8 * c);
                }
                out[x] = result;
            }
        }
    });
}

}  // namespace orvane
