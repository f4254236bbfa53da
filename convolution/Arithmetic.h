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

// A division by d of every n in 0..bound as a 16-bit multiply-high and a shift:
// floor(n / d) == floor(n * multiplier / 2^(16 + shift)), multiplier 0 where no such pair is
// found. With m = ceil(2^(16+k) / d) and e = m d - 2^(16+k) (0 <= e < d),
// n m / 2^(16+k) = n / d + n e / (d 2^(16+k)); when bound * e < 2^(16+k) the added part stays
// below 1/d, and n / d + 1/d never passes the next integer above floor(n / d), so the floor is
// the same. The smallest k whose m fits 16 bits is tried first, then larger ones.
struct TReciprocal16 {
    std::uint16_t multiplier = 0;
    int shift = 0;
};

constexpr TReciprocal16 Reciprocal16(std::int32_t divisor, std::int32_t bound) noexcept {
    if (divisor < 2 || bound < 0 || bound > 65535) return {};
    const auto d = static_cast<std::uint64_t>(divisor);
    for (int k = 0; k < 16; ++k) {
        const std::uint64_t power = std::uint64_t{1} << (16 + k);
        const std::uint64_t m = (power + d - 1) / d;
        if (m > 65535) break;  // larger k only makes m larger
        if (static_cast<std::uint64_t>(bound) * (m * d - power) < power) {
            return {static_cast<std::uint16_t>(m), k};
        }
    }
    return {};
}

}  // namespace orvane::plain
