/*
 * Computes one 3x3 weighted blur in two ways, in 32-bit integers and through the 16-bit operations
 * of LaneArithmetic.h. Both take bands of rows from FilterFramed and read neighbours from the
 * source while writing the destination, so a shared bitmap would feed already blurred pixels into
 * later sums. No sum leaves the 16-bit range, which keeps the two results equal.
 */
#include "convolution/GaussianBlur.h"

#include "convolution/LaneArithmetic.h"
#include "convolution/dispatch/Frame.h"

namespace orvane {

void GaussianBlurPlain(TBitmap32& destination, const TBitmap32& source) {
    FilterFramed<1>(destination, source, false, [&](TBand band) {
        for (std::int32_t y = band.y0; y < band.y1; ++y) {
            // Rows y - 1 and y + 1 are read without a check, so a band must leave out the first
            // and last row.
            const TColor32* above = source.RowPointer(y - 1);
            const TColor32* row = source.RowPointer(y);
            const TColor32* below = source.RowPointer(y + 1);
            TColor32* out = destination.RowPointer(y);
            for (std::int32_t x = 1; x < source.Width() - 1; ++x) {
                TColor32 result = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    const auto at = [shift](const TColor32* p) {
                        return static_cast<std::int32_t>((*p >> shift) & 0xFFu);
                    };
                    // Weights by doubling: 1 2 1 / 2 4 2 / 1 2 1; the sum is at most 4080.
                    const std::int32_t sum =
                        at(above + x - 1) + (at(above + x) << 1) + at(above + x + 1) +
                        (at(row + x - 1) << 1) + (at(row + x) << 2) + (at(row + x + 1) << 1) +
                        at(below + x - 1) + (at(below + x) << 1) + at(below + x + 1);
                    // No clamp is needed: nine pixels of 255 sum to 4080, and 4080 >> 4 is 255, so
                    // the value stays inside its own byte. The shift drops the fraction: a sum of
                    // 31 gives 1.
                    result |= static_cast<TColor32>(sum >> 4) << shift;
                }
                out[x] = result;
            }
        }
    });
}

void GaussianBlurLaneEmulation(TBitmap32& destination, const TBitmap32& source) {
    FilterFramed<1>(destination, source, true, [&](TBand band) {
        constexpr std::int16_t kWeights[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
        for (std::int32_t y = band.y0; y < band.y1; ++y) {
            const TColor32* rows[3] = {source.RowPointer(y - 1), source.RowPointer(y),
                                       source.RowPointer(y + 1)};
            TColor32* out = destination.RowPointer(y);
            for (std::int32_t x = 1; x < source.Width() - 1; ++x) {
                TColor32 result = 0;
                for (int c = 0; c < 4; ++c) {
                    std::int16_t acc = 0;
                    for (int i = 0; i < 9; ++i) {
                        // i / 3 picks the row and i % 3 the column: i = 5 reads the right-hand
                        // neighbour in the middle row, weight 2.
                        const std::int16_t v = lane::Channel(rows[i / 3][x - 1 + i % 3], c);
                        // The largest product is 4 * 255 = 1020 and the running sum ends at 4080
                        // or less, so neither the low-word multiply nor the saturation changes a
                        // value.
                        acc = lane::AddSaturate(
                            acc, kWeights[i] == 1 ? v : lane::MulLow(v, kWeights[i]));
                    }
                    result |= lane::PackByte(lane::ShiftRightLogical(acc, 4)) << (8 * c);
                }
                out[x] = result;
            }
        }
    });
}

}  // namespace orvane
