// The image comparisons the tests and the fuzzer share. Each answers an empty text when all is
// well and otherwise says where the images part: the tests turn that into a failed assertion,
// the fuzzer into a crash report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "platform/Bitmap32.h"

namespace orvane::testing {

// Pixels row by row, as a bitmap holds them or as a snapshot of one.
struct TImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::span<const TColor32> pixels;

    TColor32 At(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

inline TImage ImageOf(const TBitmap32& bitmap) {
    return {bitmap.Width(), bitmap.Height(), bitmap.Pixels()};
}

inline std::string PixelText(const char* what, std::int32_t x, std::int32_t y, TColor32 actual,
                             TColor32 expected) {
    char text[96];
    std::snprintf(text, sizeof text, "%s (%d, %d) is 0x%08X, expected 0x%08X", what, x, y,
                  static_cast<unsigned>(actual), static_cast<unsigned>(expected));
    return text;
}

// The first pixel at distance `margin` or more from every edge (0: anywhere) where the two
// differ, or a difference of size.
inline std::string Difference(const TImage& expected, const TImage& actual,
                              std::int32_t margin = 0) {
    if (expected.width != actual.width || expected.height != actual.height) {
        return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
               ", expected " + std::to_string(expected.width) + "x" +
               std::to_string(expected.height);
    }
    for (std::int32_t y = margin; y < actual.height - margin; ++y) {
        for (std::int32_t x = margin; x < actual.width - margin; ++x) {
            if (actual.At(x, y) != expected.At(x, y)) {
                return PixelText("pixel", x, y, actual.At(x, y), expected.At(x, y));
            }
        }
    }
    return {};
}

// The first pixel within `border` of an edge that is not the source's.
inline std::string BorderChange(const TImage& source, const TImage& result, std::int32_t border) {
    for (std::int32_t y = 0; y < source.height; ++y) {
        for (std::int32_t x = 0; x < source.width; ++x) {
            const bool inside = x >= border && x < source.width - border && y >= border &&
                                y < source.height - border;
            if (!inside && source.At(x, y) != result.At(x, y)) {
                return PixelText("border pixel", x, y, result.At(x, y), source.At(x, y));
            }
        }
    }
    return {};
}

}  // namespace orvane::testing
