// The colour distances. The packed forms work on one pixel in the low bytes of a vector
// register; wider registers change nothing for a single pixel, so every packed width shares
// one routine.

#include "convolution/ColorDistance.h"

#include <cstdlib>

#include "convolution/LaneArithmetic.h"
#include "convolution/dispatch/Variants.h"

#if defined(__SSE2__) && !defined(ORVANE_NO_VECTORS)
#include <emmintrin.h>
#endif

namespace orvane {

std::int32_t ColorDistanceSqPlain(TColor32 first, TColor32 second) noexcept {
    const std::int32_t a = AlphaOf(first) - AlphaOf(second);
    const std::int32_t r = RedOf(first) - RedOf(second);
    const std::int32_t g = GreenOf(first) - GreenOf(second);
    const std::int32_t b = BlueOf(first) - BlueOf(second);
    return a * a + r * r + g * g + b * b;
}

std::int32_t ColorDistanceAbsPlain(TColor32 first, TColor32 second) noexcept {
    return std::abs(AlphaOf(first) - AlphaOf(second)) + std::abs(RedOf(first) - RedOf(second)) +
           std::abs(GreenOf(first) - GreenOf(second)) + std::abs(BlueOf(first) - BlueOf(second));
}

// The packed steps one lane at a time: absolute byte differences as the OR of the two unsigned
// saturating differences, squared keeping the low 16 bits (a square is at most 65025, so
// nothing is lost), read out unsigned and added from lane 3 down.
std::int32_t ColorDistanceSqLaneEmulation(TColor32 first, TColor32 second) noexcept {
    std::int32_t sum = 0;
    for (int c = 3; c >= 0; --c) {
        const std::int16_t a = lane::Channel(first, c);
        const std::int16_t b = lane::Channel(second, c);
        const auto difference = static_cast<std::int16_t>(lane::SubUnsignedSaturate(a, b) |
                                                          lane::SubUnsignedSaturate(b, a));
        sum += static_cast<std::uint16_t>(lane::MulLow(difference, difference));
    }
    return sum;
}

std::int32_t ColorDistanceAbsLaneEmulation(TColor32 first, TColor32 second) noexcept {
    std::int32_t sum = 0;
    for (int c = 0; c < 4; ++c) {
        const std::int16_t a = lane::Channel(first, c);
        const std::int16_t b = lane::Channel(second, c);
        sum += lane::SubUnsignedSaturate(a, b) | lane::SubUnsignedSaturate(b, a);
    }
    return sum;
}

// Plain twin: ColorDistanceSqPlain; reference: ColorDistanceSqLaneEmulation.
std::int32_t ColorDistanceSqMMX(TColor32 first, TColor32 second) noexcept {
#if defined(__SSE2__) && !defined(ORVANE_NO_VECTORS)
    const __m128i a = _mm_cvtsi32_si128(static_cast<int>(first));
    const __m128i b = _mm_cvtsi32_si128(static_cast<int>(second));
    const __m128i difference = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
    const __m128i lanes = _mm_unpacklo_epi8(difference, _mm_setzero_si128());
    const __m128i squares = _mm_mullo_epi16(lanes, lanes);
    return _mm_extract_epi16(squares, 3) + _mm_extract_epi16(squares, 2) +
           _mm_extract_epi16(squares, 1) + _mm_extract_epi16(squares, 0);
#else
    return ColorDistanceSqLaneEmulation(first, second);
#endif
}

// Plain twin: ColorDistanceAbsPlain. The four upper byte pairs are both zero and add nothing.
std::int32_t ColorDistanceAbsMMX(TColor32 first, TColor32 second) noexcept {
#if defined(__SSE2__) && !defined(ORVANE_NO_VECTORS)
    const __m128i a = _mm_cvtsi32_si128(static_cast<int>(first));
    const __m128i b = _mm_cvtsi32_si128(static_cast<int>(second));
    return _mm_cvtsi128_si32(_mm_sad_epu8(a, b));
#else
    return ColorDistanceAbsLaneEmulation(first, second);
#endif
}

void FillColorDistance(TTarget target, TVariantTable& table) {
    if (target.kind == TFormKind::kPlain) {
        table.ColorDistanceSqProc = &ColorDistanceSqPlain;
        table.ColorDistanceAbsProc = &ColorDistanceAbsPlain;
    } else if (target.width == 0) {
        table.ColorDistanceSqProc = &ColorDistanceSqLaneEmulation;
        table.ColorDistanceAbsProc = &ColorDistanceAbsLaneEmulation;
    } else {
        table.ColorDistanceSqProc = &ColorDistanceSqMMX;
        table.ColorDistanceAbsProc = &ColorDistanceAbsMMX;
    }
}

}  // namespace orvane
