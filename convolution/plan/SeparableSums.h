// Separable kernels whose sums exceed 16 bits, and the split of those sums into two 16-bit
// parts that the plain forms' separable word body divides exactly (the proof is below).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "convolution/LaneArithmetic.h"
#include "convolution/plan/KernelShape.h"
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

// Such a kernel as the ring of row sums takes it: separable, each row its own class, the base
// and the factors cut to 16 bits as the lanes multiply them (their products modulo 2^16 are the
// products of the whole factors; the proof above needs no more). Mirrored where the base is.
template <int N>
constexpr TRowShape<N / 2> RowShapeOf(const TSeparableSums<N>& sums) {
    TRowShape<N / 2> shape;
    shape.separable = true;
    shape.classCount = N;
    for (int r = 0; r < N; ++r) {
        shape.rowClass[r] = shape.classRow[r] = r;
        shape.factor[r] = lane::Low16(sums.row[r]);
        shape.zeroClass[r] = sums.row[r] == 0;
        for (int c = 0; c < N; ++c) {
            shape.tap[r][c] = lane::Low16(sums.row[r] * sums.column[c]);
            shape.nonzero += shape.tap[r][c] != 0;
        }
    }
    for (int c = 0; c < N; ++c) {
        shape.base[c] = lane::Low16(sums.column[c]);
        shape.mirrored = shape.mirrored && sums.column[c] == sums.column[N - 1 - c];
    }
    return shape;
}

// The ring body's cheaper form: base and factors both mirrored, their outer taps 1 (the
// binomial's 1 6 15 20 15 6 1 by itself): mirrored rows are added before their one multiply, and
// the outer pair of columns and of rows is added without one.
template <int N>
constexpr bool OuterOnesOf(const TSeparableSums<N>& sums) {
    for (int k = 0; k < N; ++k) {
        if (sums.row[k] != sums.row[N - 1 - k] || sums.column[k] != sums.column[N - 1 - k]) {
            return false;
        }
    }
    return sums.row[0] == 1 && sums.column[0] == 1;
}

}  // namespace orvane::plan
