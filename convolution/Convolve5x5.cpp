/*
 * Runs a 5x5 kernel over a 32-bit bitmap one pixel at a time, in two arithmetics that can give
 * different results for the same taps. The plain routines hand FilterPlainSquare a small function
 * that finishes each 32-bit sum by leaving it, shifting it or dividing it. The lane routines go
 * through FilterLanes, which forms 25 16-bit products per channel and leaves the order of
 * saturating additions to the caller's combine function.
 */
#include "convolution/Convolve5x5.h"

#include "convolution/LaneArithmetic.h"
#include "convolution/PlainFilter.h"
#include "convolution/dispatch/Frame.h"

namespace orvane {

namespace {

// Lane emulation: the lanes of each pixel, with `combine` turning the 25 products of one
// channel (in row-major order) into the 16-bit accumulator that is packed.
template <class Combine>
void FilterLanes(TBitmap32& destination, const TBitmap32& source,
                 const TConvolutionKernel5x5& kernel, const Combine& combine) {
    FilterFramed<2>(destination, source, true, [&](TBand band) {
        std::array<std::int16_t, 25> taps;
        // Only the low 16 bits of a tap take part, so a tap of 65537 acts as 1.
        for (int i = 0; i < 25; ++i) taps[i] = lane::Low16(kernel.taps[i]);
        for (std::int32_t y = band.y0; y < band.y1; ++y) {
            std::array<const TColor32*, 5> rows;
            for (int r = 0; r < 5; ++r) rows[r] = source.RowPointer(y - 2 + r);
            TColor32* out = destination.RowPointer(y);
            // Columns x - 2 to x + 2 are read, so two pixels at either end are left out; a width
            // of 5 filters x = 2 alone.
            for (std::int32_t x = 2; x < source.Width() - 2; ++x) {
                TColor32 result = 0;
                for (int c = 0; c < 4; ++c) {
                    std::array<std::int16_t, 25> products;
                    for (int i = 0; i < 25; ++i) {
                        // Tap 13 takes row 13 / 5 = 2 and column x - 2 + 3, the pixel just right
                        // of the centre.
                        products[i] =
                            lane::MulLow(lane::Channel(rows[i / 5][x - 2 + i % 5], c), taps[i]);
                    }
                    result |= lane::PackByte(combine(products)) << (8 * c);
                }
                out[x] = result;
            }
        }
    });
}

}  // namespace

void Convolve5x5UnitPlain(TBitmap32& destination, const TBitmap32& source,
                          const TConvolutionKernel5x5& kernel, std::int32_t) {
    FilterPlainSquare<5>(destination, source, kernel, [](std::uint32_t sum) { return sum; });
}

void Convolve5x5ShiftPlain(TBitmap32& destination, const TBitmap32& source,
                           const TConvolutionKernel5x5& kernel, std::int32_t, std::int32_t shift,
                           std::int32_t bias) {
    // A negative bias still subtracts, because unsigned addition wraps: -1 becomes 0xFFFFFFFF, and
    // 10 plus that is 9.
    const auto add = static_cast<std::uint32_t>(bias);
    FilterPlainSquare<5>(destination, source, kernel, [shift, add](std::uint32_t sum) {
        return plain::ShiftRightLogical(sum, shift) + add;
    });
}

void Convolve5x5Divide(TBitmap32& destination, const TBitmap32& source,
                       const TConvolutionKernel5x5& kernel, std::int32_t, std::int32_t bias) {
    const auto add = static_cast<std::uint32_t>(bias);
    // The divisor is resolved once, outside the pixel loop, and the resulting callable is copied
    // into the per-sum function.
    plain::WithTruncatingDivision(kernel.divisor, [&](const auto divide) {
        FilterPlainSquare<5>(destination, source, kernel,
                             [divide, add](std::uint32_t sum) { return divide(sum) + add; });
    });
}

void Convolve5x5UnitLaneEmulation(TBitmap32& destination, const TBitmap32& source,
                                  const TConvolutionKernel5x5& kernel, std::int32_t) {
    // One running sum over all 25 products, saturating at every step.
    FilterLanes(destination, source, kernel, [](const std::array<std::int16_t, 25>& products) {
        std::int16_t acc = products[0];
        // Order matters once a step saturates: 30000, 10000, -10000 gives 32767 and then 22767,
        // not 30000.
        for (int i = 1; i < 25; ++i) acc = lane::AddSaturate(acc, products[i]);
        return acc;
    });
}

void Convolve5x5ShiftLaneEmulation(TBitmap32& destination, const TBitmap32& source,
                                   const TConvolutionKernel5x5& kernel, std::int32_t,
                                   std::int32_t shift, std::int32_t bias) {
    // Each kernel row's saturated sum is shifted on its own; then the rows, then the bias.
    const auto count = static_cast<std::uint32_t>(shift);
    const std::int16_t add = lane::Low16(bias);
    FilterLanes(destination, source, kernel,
                [count, add](const std::array<std::int16_t, 25>& products) {
                    std::int16_t acc = 0;
                    for (int r = 0; r < 5; ++r) {
                        std::int16_t rowSum = products[5 * r];
                        for (int c = 1; c < 5; ++c) {
                            rowSum = lane::AddSaturate(rowSum, products[5 * r + c]);
                        }
                        // The shift is logical, so a negative row sum turns into a large positive
                        // one: -8 shifted by 2 gives 16382, not -2. Shifting the total instead of
                        // each row would change results.
                        const std::int16_t shifted = lane::ShiftRightLogical(rowSum, count);
                        acc = r == 0 ? shifted : lane::AddSaturate(acc, shifted);
                    }
                    return lane::AddSaturate(acc, add);
                });
}

}  // namespace orvane
