/*
 * Applies a 3x3 kernel without vector code, in two arithmetics. The plain routines go through
 * FilterPlain with 32-bit sums, the lane emulations through FilterLanes with 16-bit saturating
 * ones. Within each arithmetic the forms differ only in the finishing step they pass in, which
 * turns a channel's finished sum into its value before packing. The vector file puts these
 * routines in the table and names them as fallbacks of its guarded bodies.
 */
#include "convolution/Convolve3x3.h"

#include "convolution/Arithmetic.h"
#include "convolution/LaneArithmetic.h"
#include "convolution/PlainFilter.h"
#include "convolution/dispatch/Frame.h"

namespace orvane {

namespace {

// The nine source pixels around (x, y) in tap order.
struct Neighbourhood3x3 {
    const TColor32* rows[3];
    // Takes the row pointers once per output row; y must have a row above and below it.
    Neighbourhood3x3(const TBitmap32& source, std::int32_t y)
        : rows{source.RowPointer(y - 1), source.RowPointer(y), source.RowPointer(y + 1)} {}
    // Tap 5, for example, reads rows[1][x + 1], the right neighbour, so x needs a pixel on both
    // sides.
    TColor32 operator()(std::int32_t x, int tap) const { return rows[tap / 3][x - 1 + tap % 3]; }
};

template <class Finish>
void FilterPlain(TBitmap32& destination, const TBitmap32& source,
                 const TConvolutionKernel3x3& kernel, const Finish& finish) {
    FilterPlainSquare<3>(destination, source, kernel, finish);
}

// Lane emulation: per lane, products keep their low 16 bits and are added with signed
// saturation in tap order; then `finish` on the 16-bit accumulator; then the saturating pack.
template <class Finish>
void FilterLanes(TBitmap32& destination, const TBitmap32& source,
                 const TConvolutionKernel3x3& kernel, const Finish& finish) {
    FilterFramed<1>(destination, source, true, [&](TBand band) {
        std::array<std::int16_t, 9> taps;
        // Narrowing the taps first loses nothing, since a product's low 16 bits depend only on its
        // factors' low 16 bits.
        for (int i = 0; i < 9; ++i) taps[i] = lane::Low16(kernel.taps[i]);
        for (std::int32_t y = band.y0; y < band.y1; ++y) {
            const Neighbourhood3x3 at(source, y);
            TColor32* out = destination.RowPointer(y);
            for (std::int32_t x = 1; x < source.Width() - 1; ++x) {
                TColor32 result = 0;
                for (int c = 0; c < 4; ++c) {
                    std::int16_t acc = lane::MulLow(lane::Channel(at(x, 0), c), taps[0]);
                    for (int i = 1; i < 9; ++i) {
                        // Tap order matters once a sum saturates: 30000 + 10000 - 10000 gives
                        // 22767, while subtracting first gives 30000.
                        acc = lane::AddSaturate(acc,
                                                lane::MulLow(lane::Channel(at(x, i), c), taps[i]));
                    }
                    result |= lane::PackByte(finish(acc)) << (8 * c);
                }
                out[x] = result;
            }
        }
    });
}

}  // namespace

void Convolve3x3UnitPlain(TBitmap32& destination, const TBitmap32& source,
                          const TConvolutionKernel3x3& kernel, std::int32_t) {
    FilterPlain(destination, source, kernel, [](std::uint32_t sum) { return sum; });
}

void Convolve3x3ShiftPlain(TBitmap32& destination, const TBitmap32& source,
                           const TConvolutionKernel3x3& kernel, std::int32_t, std::int32_t shift,
                           std::int32_t bias) {
    // Unsigned, so that a negative bias subtracts by wrapping.
    const auto add = static_cast<std::uint32_t>(bias);
    FilterPlain(destination, source, kernel, [shift, add](std::uint32_t sum) {
        // A negative sum turns large and positive: -8 shifted by 1 is 0x7FFFFFFC, not -4.
        return plain::ShiftRightLogical(sum, shift) + add;
    });
}

void Convolve3x3Divide(TBitmap32& destination, const TBitmap32& source,
                       const TConvolutionKernel3x3& kernel, std::int32_t, std::int32_t bias) {
    const auto add = static_cast<std::uint32_t>(bias);
    // The generic lambda builds one filter loop per kind of divisor.
    plain::WithTruncatingDivision(kernel.divisor, [&](const auto divide) {
        FilterPlain(destination, source, kernel,
                    [divide, add](std::uint32_t sum) { return divide(sum) + add; });
    });
}

void Convolve3x3UnitLaneEmulation(TBitmap32& destination, const TBitmap32& source,
                                  const TConvolutionKernel3x3& kernel, std::int32_t) {
    FilterLanes(destination, source, kernel, [](std::int16_t acc) { return acc; });
}

void Convolve3x3ShiftLaneEmulation(TBitmap32& destination, const TBitmap32& source,
                                   const TConvolutionKernel3x3& kernel, std::int32_t,
                                   std::int32_t shift, std::int32_t bias) {
    const auto count = static_cast<std::uint32_t>(shift);
    const std::int16_t add = lane::Low16(bias);
    FilterLanes(destination, source, kernel, [count, add](std::int16_t acc) {
        // The shift comes first, so the bias is not scaled by it.
        return lane::AddSaturate(lane::ShiftRightLogical(acc, count), add);
    });
}

}  // namespace orvane
