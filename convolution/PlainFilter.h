// The frame and arithmetic shared by the plain N x N kernel routines: the destination becomes
// a copy of the source, then each interior pixel gets, per channel (alpha included), the
// wrapped 32-bit sum of tap times channel over the N x N neighbourhood, passed through
// `finish` (nothing, shift and bias, or division and bias) and limited to 0..255.
#pragma once

#include <array>
#include <cstdint>

#include "convolution/Arithmetic.h"
#include "convolution/dispatch/Frame.h"

namespace orvane {

template <int N, class Kernel, class Finish>
void FilterPlainSquare(TBitmap32& destination, const TBitmap32& source, const Kernel& kernel,
                       const Finish& finish) {
    constexpr int kRadius = N / 2;
    const std::array<std::int32_t, N* N> taps = kernel.taps;
    FilterFramed<kRadius>(destination, source, false, [&](TBand band) {
        for (std::int32_t y = band.y0; y < band.y1; ++y) {
            std::array<const TColor32*, N> rows;
            for (int r = 0; r < N; ++r) rows[r] = source.RowPointer(y - kRadius + r);
            TColor32* out = destination.RowPointer(y);
            for (std::int32_t x = kRadius; x < source.Width() - kRadius; ++x) {
                TColor32 result = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    std::uint32_t sum = 0;
                    for (int i = 0; i < N * N; ++i) {
                        const TColor32 pixel = rows[i / N][x - kRadius + i % N];
                        sum += plain::MulWrap(taps[i],
                                              static_cast<std::int32_t>((pixel >> shift) & 0xFFu));
                    }
                    result |= plain::ClampChannel(finish(sum)) << shift;
                }
                out[x] = result;
            }
        }
    });
}

}  // namespace orvane
