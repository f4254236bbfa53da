// 32-bit channel arithmetic of the plain forms: products and sums wrap modulo 2^32 (done in
// unsigned arithmetic, where wrapping is defined), shifts are logical on the 32-bit pattern.
#pragma once

#include <cstdint>
#include <limits>

namespace orvane::plain {

constexpr std::uint32_t MulWrap(std::int32_t a, std::int32_t b) noexcept {
    return static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b);
}

// Limits a wrapped 32-bit sum, read as signed, to 0..255.
constexpr std::uint32_t ClampChannel(std::uint32_t sum) noexcept {
    const auto value = static_cast<std::int32_t>(sum);
    return value < 0 ? 0u : (value > 255 ? 255u : sum);
}

// Logical shift of the 32-bit pattern; counts of 32 or more (or negative) give 0.
constexpr std::uint32_t ShiftRightLogical(std::uint32_t sum, std::int32_t shift) noexcept {
    const auto count = static_cast<std::uint32_t>(shift);
    return count >= 32 ? 0u : sum >> count;
}

// Signed division truncating toward zero that cannot trap: a divisor of 0 leaves the sum as
// it is (the kernel applied as if its divisor were 1, which is what the dispatchers do with
// divisor 0), and INT_MIN / -1 wraps to INT_MIN.
constexpr std::uint32_t DivideTruncating(std::uint32_t sum, std::int32_t divisor) noexcept {
    const auto value = static_cast<std::int32_t>(sum);
    if (divisor == 0) return sum;
    if (divisor == -1) return 0u - sum;
    return static_cast<std::uint32_t>(value / divisor);
}

// Calls body(divide) with the division chosen once per call from the divisor's class, so that
// no pixel tests the divisor; the results are those of DivideTruncating.
template <class Body>
void WithTruncatingDivision(std::int32_t divisor, const Body& body) {
    if (divisor == 0) return body([](std::uint32_t sum) { return sum; });
    if (divisor == -1) return body([](std::uint32_t sum) { return 0u - sum; });
    body([divisor](std::uint32_t sum) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(sum) / divisor);
    });
}

}  // namespace orvane::plain
