// CRC-32 as zlib computes it (IEEE 802.3: reflected polynomial 0xEDB88320, initial value and
// final XOR 0xFFFFFFFF), fed a pixel at a time in little-endian memory order (blue, green, red,
// alpha), so a checksum of pixels equals zlib's crc32 of the bitmap's bytes on any machine. The
// golden checksums and the console's saved runs share it: one checksum, one definition.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/Color.h"

namespace orvane {

inline constexpr std::array<std::uint32_t, 256> kCrc32Table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

class TCrc32 {
  public:
    // Four bytes, least significant first: a pixel's memory order, blue first.
    constexpr void AddWord(std::uint32_t word) {
        for (int shift = 0; shift < 32; shift += 8) {
            state_ = kCrc32Table[(state_ ^ (word >> shift)) & 0xFFu] ^ (state_ >> 8);
        }
    }
    constexpr void AddPixels(std::span<const TColor32> pixels) {
        for (const TColor32 pixel : pixels) AddWord(pixel);
    }
    constexpr std::uint32_t Value() const { return ~state_; }

  private:
    std::uint32_t state_ = 0xFFFFFFFFu;
};

constexpr std::uint32_t Crc32OfPixels(std::span<const TColor32> pixels) {
    TCrc32 crc;
    crc.AddPixels(pixels);
    return crc.Value();
}

// zlib's crc32 of the bytes "12345678".
static_assert(Crc32OfPixels(std::array<TColor32, 2>{0x34333231u, 0x38373635u}) == 0x9AE0DAAFu);

}  // namespace orvane
