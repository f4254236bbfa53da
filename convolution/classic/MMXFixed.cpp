#include "convolution/classic/MMXFixed.h"

#include <array>

#include "convolution/LaneArithmetic.h"
#include "convolution/dispatch/Frame.h"
#include "convolution/dispatch/Variants.h"

#if defined(__SSE2__) && !defined(ORVANE_NO_VECTORS)
#include <emmintrin.h>
#endif

namespace orvane {

namespace {

constexpr std::array<std::int32_t, 9> kTaps{-1, -1, -1, -1, 9, -1, -1, -1, -1};

// The nine neighbours in tap order, each through the bitmap's per-pixel read.
std::array<TColor32, 9> ReadNeighbours(const TBitmap32& source, std::int32_t x, std::int32_t y) {
    std::array<TColor32, 9> pixels;
    for (int i = 0; i < 9; ++i) pixels[i] = source.ReadPixel(x - 1 + i % 3, y - 1 + i / 3);
    return pixels;
}

#if defined(__SSE2__) && !defined(ORVANE_NO_VECTORS)
// One pixel in the low four 16-bit lanes: multiply-low, saturating adds in tap order, pack
// with unsigned saturation. The upper lanes carry zeros and are dropped by the pack.
TColor32 FilterPixel(const std::array<TColor32, 9>& pixels, const __m128i (&taps)[9]) {
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    for (int i = 0; i < 9; ++i) {
        const __m128i lanes =
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(pixels[i])), zero);
        acc = _mm_adds_epi16(acc, _mm_mullo_epi16(lanes, taps[i]));
    }
    return static_cast<TColor32>(_mm_cvtsi128_si32(_mm_packus_epi16(acc, zero))) | 0xFF000000u;
}

#endif

// The same lanes in plain C++, for builds without packed integer instructions. Compiled in
// every build, so that it stays in step with the code above.
[[maybe_unused]] TColor32 FilterPixel(const std::array<TColor32, 9>& pixels) {
    TColor32 result = 0;
    for (int c = 0; c < 4; ++c) {
        std::int16_t acc = 0;
        for (int i = 0; i < 9; ++i) {
            acc = lane::AddSaturate(
                acc, lane::MulLow(lane::Channel(pixels[i], c), lane::Low16(kTaps[i])));
        }
        result |= lane::PackByte(acc) << (8 * c);
    }
    return result | 0xFF000000u;
}

}  // namespace

void ConvolveMMXFixed(const TBitmap32& source, TBitmap32& destination, std::int32_t unused) {
    if (&destination == &source) {
        return FilterFromCopy(
            source, [&](const TBitmap32& copy) { ConvolveMMXFixed(copy, destination, unused); });
    }
    // Taps widened once per call, as FillWords does for 64-bit lanes.
    std::array<std::uint64_t, 9> words{};
    for (int i = 0; i < 9; ++i) FillWords(words[i], kTaps[i]);

    destination.Resize(source.Width(), source.Height());
#if defined(__SSE2__) && !defined(ORVANE_NO_VECTORS)
    __m128i taps[9];
    for (int i = 0; i < 9; ++i) taps[i] = _mm_set1_epi64x(static_cast<long long>(words[i]));
#endif
    ForEachBand(1, source.Height() - 1, source.Width(), [&](TBand band) {
        for (std::int32_t y = band.y0; y < band.y1; ++y) {
            for (std::int32_t x = 1; x < source.Width() - 1; ++x) {
                const std::array<TColor32, 9> pixels = ReadNeighbours(source, x, y);
#if defined(__SSE2__) && !defined(ORVANE_NO_VECTORS)
                const TColor32 result = FilterPixel(pixels, taps);
#else
                const TColor32 result = FilterPixel(pixels);
#endif
                destination.WritePixel(x, y, result);
            }
        }
    });
    destination.NotifyChanged();
}

}  // namespace orvane
