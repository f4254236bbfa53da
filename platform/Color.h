// One pixel: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7. Little-endian memory
// order is therefore blue, green, red, alpha.
#pragma once

#include <cstdint>

namespace orvane {

using TColor32 = std::uint32_t;

constexpr std::int32_t AlphaOf(TColor32 c) noexcept {
    return static_cast<std::int32_t>(c >> 24);
}
constexpr std::int32_t RedOf(TColor32 c) noexcept {
    return static_cast<std::int32_t>((c >> 16) & 0xFFu);
}
constexpr std::int32_t GreenOf(TColor32 c) noexcept {
    return static_cast<std::int32_t>((c >> 8) & 0xFFu);
}
constexpr std::int32_t BlueOf(TColor32 c) noexcept {
    return static_cast<std::int32_t>(c & 0xFFu);
}

// Components must already lie in 0..255; only their low byte is kept.
constexpr TColor32 PackARGB(std::int32_t a, std::int32_t r, std::int32_t g,
                            std::int32_t b) noexcept {
    return (static_cast<TColor32>(a & 0xFF) << 24) | (static_cast<TColor32>(r & 0xFF) << 16) |
           (static_cast<TColor32>(g & 0xFF) << 8) | static_cast<TColor32>(b & 0xFF);
}

}  // namespace orvane
