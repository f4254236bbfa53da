// The range of a kernel's sum, and the proofs the vector bodies rest on. Every body that forms
// its sums in 16-bit lanes is exact only for kernels one of these predicates admits; the route
// functions (Plan.h) ask them, the bodies never do.
#pragma once

#include <cstdint>
#include <span>

#include "convolution/LaneArithmetic.h"

namespace orvane::plan {

// The exact integer sum of tap x channel for channels 0..255 lies in [low, high]: each product
// lies between min(0, 255 t) and max(0, 255 t), so the sum lies between the sums of those ends.
// Any order of adds keeps every partial sum inside the range too, since low only falls and high
// only rises as taps are added. Counted in 64 bits: 49 taps of any 32-bit value cannot overflow.
struct TSumRange {
    std::int64_t low = 0;
    std::int64_t high = 0;
    bool operator==(const TSumRange&) const = default;
};

// The range over the taps as given (the plain forms' 32-bit taps).
constexpr TSumRange SumRangeOf(std::span<const std::int32_t> taps) {
    TSumRange range;
    for (const std::int32_t tap : taps) {
        const std::int64_t product = std::int64_t{255} * tap;
        (product < 0 ? range.low : range.high) += product;
    }
    return range;
}

// The range over the taps' low 16 bits, as the packed lanes multiply them.
constexpr TSumRange LaneSumRangeOf(std::span<const std::int32_t> taps) {
    TSumRange range;
    for (const std::int32_t tap : taps) {
        const std::int64_t product = std::int64_t{255} * lane::Low16(tap);
        (product < 0 ? range.low : range.high) += product;
    }
    return range;
}

// The packed lanes' proof. When the range lies in -32768..32767, no product wraps (each one
// lies inside the range) and no saturating add saturates (every partial sum does too), so the
// lane arithmetic in tap order gives the exact sum S; arithmetic modulo 2^16 in any order gives
// S as well once the 16-bit result is read as signed. Bodies that reorder or share taps, or sum
// over whole words, rely on it. The 3x3 and 5x5 packed forms use this one rule: the 5x5 shift
// form applies it to each kernel row, whose sums its lanes shift one by one.
constexpr bool FitsSignedWords(const TSumRange& range) {
    return range.low >= INT16_MIN && range.high <= INT16_MAX;
}

// The plain forms' proof for sums formed modulo 2^16. When high - low <= 65535, every tap has
// |t| <= 257 (a single product already spans 255 |t|), so each tap equals its low 16 bits, and
// S (no 32-bit wrap: |S| <= 65535) is the one number of low..high congruent to the 16-bit sum:
// S = low + ((sum16 - low) mod 2^16).
constexpr bool SpansWords(const TSumRange& range) {
    return range.high - range.low <= 65535;
}

// Sums that, read as unsigned 16-bit lanes, are S itself.
constexpr bool FitsUnsignedWords(const TSumRange& range) {
    return range.low >= 0 && range.high <= 65535;
}

// Single precision holds every integer of magnitude below 2^24 exactly: the plain forms' vector
// division goes through it there.
constexpr bool FitsSinglePrecision(const TSumRange& range) {
    constexpr std::int64_t kExact = std::int64_t{1} << 24;
    return range.low > -kExact && range.high < kExact;
}

constexpr bool FitsInt16(std::int64_t value) {
    return value >= INT16_MIN && value <= INT16_MAX;
}

}  // namespace orvane::plan
