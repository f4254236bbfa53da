// Separable kernels whose sums exceed 16 bits, and the split of those sums into two 16-bit
// parts that the plain forms' separable word body divides exactly (the proof is below).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "convolution/plan/SeparableRows.h"

namespace orvane::plan {

// Taps b_r x a_c (row r, column c), every factor >= 0.
template <int N>
struct TSeparableSums {
    std::int32_t row[N] = {};     // b_r
    std::int32_t column[N] = {};  // a_c
    int preShift = 0;             // j
};

// With H_r = sum_c a_c p (row r's sum), S = sum_r b_r H_r. Two 16-bit sums are formed:
// L = S modulo 2^16, and T = sum_r b_r floor(H_r / 2^j), which is exact when T <= S / 2^j < 2^16.
// The remainder S - 2^j T = sum_r b_r (H_r mod 2^j) lies in 0..B (2^j - 1), so where that is at
// most 65535 it is (L - (T << j)) mod 2^16 exactly, and floor(S / 2^j) = T + (remainder >> j).
// Needs: every H_r within 16 bits; j the least with max S >> j within 16 bits; j < 16; and
// B (2^j - 1) <= 65535 with B = sum_r b_r. Nothing where any of it fails.
template <int N>
constexpr std::optional<TSeparableSums<N>> SeparableSumsOf(std::span<const std::int32_t> taps) {
    for (const std::int32_t tap : taps) {
        if (tap < 0) return std::nullopt;
    }
    const auto rows = SeparableRowsOf<N, N>(
        [&](int r, int c) { return taps[static_cast<std::size_t>(N * r + c)]; });
    if (!rows.separable) return std::nullopt;
    TSeparableSums<N> sums;
    std::int64_t columnSum = 0;
    std::int64_t rowSum = 0;
    for (int c = 0; c < N; ++c) {
        columnSum += sums.column[c] = static_cast<std::int32_t>(rows.base[c]);
    }
    for (int r = 0; r < N; ++r) rowSum += sums.row[r] = static_cast<std::int32_t>(rows.factor[r]);
    if (columnSum * 255 > 65535) return std::nullopt;
    const std::int64_t high = columnSum * rowSum * 255;
    while ((high >> sums.preShift) > 65535) ++sums.preShift;
    if (sums.preShift >= 16 || rowSum * ((std::int64_t{1} << sums.preShift) - 1) > 65535) {
        return std::nullopt;
    }
    return sums;
}

}  // namespace orvane::plan
