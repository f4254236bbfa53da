// The packed 16-bit lane operations, one lane at a time. The emulated lane forms are built
// from these, and every vector width is tested against them.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/Color.h"

namespace orvane::lane {

// The low 16 bits of a value, read as signed (what FillWords puts in each lane).
constexpr std::int16_t Low16(std::int32_t value) noexcept {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

// Multiply keeping the low 16 bits of the product (PMULLW).
constexpr std::int16_t MulLow(std::int16_t a, std::int16_t b) noexcept {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(
        static_cast<std::uint32_t>(static_cast<std::uint16_t>(a)) * static_cast<std::uint16_t>(b)));
}

// Signed saturating add (PADDSW).
constexpr std::int16_t AddSaturate(std::int16_t a, std::int16_t b) noexcept {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(std::int32_t{a} + b, -32768, 32767));
}

// Unsigned saturating subtract of the 16-bit patterns (PSUBUSW).
constexpr std::int16_t SubUnsignedSaturate(std::int16_t a, std::int16_t b) noexcept {
    const std::int32_t ua = static_cast<std::uint16_t>(a);
    const std::int32_t ub = static_cast<std::uint16_t>(b);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(std::max(ua - ub, 0)));
}

// Logical right shift of the 16-bit pattern (PSRLW); counts of 16 or more give 0. The count
// is taken as unsigned, as the 64-bit shift operand is, so a negative count gives 0 too.
constexpr std::int16_t ShiftRightLogical(std::int16_t a, std::uint32_t count) noexcept {
    if (count >= 16) return 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(a) >> count);
}

// Signed 16-bit lane to an unsigned byte with saturation (PACKUSWB).
constexpr std::uint32_t PackByte(std::int16_t a) noexcept {
    return static_cast<std::uint32_t>(std::clamp<std::int32_t>(a, 0, 255));
}

// Lane c of a pixel: 0 blue, 1 green, 2 red, 3 alpha.
constexpr std::int16_t Channel(TColor32 pixel, int c) noexcept {
    return static_cast<std::int16_t>((pixel >> (8 * c)) & 0xFFu);
}

}  // namespace orvane::lane
