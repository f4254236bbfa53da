#pragma once

// Whether a kernel's rows are whole multiples of one base row, for the lane bodies that then sum
// the base row once per source row and weigh the sums by the rows' factors. Scalar, the same on
// every target: the bodies decide their road with it before any vector is touched.

#include <array>
#include <cstdint>
#include <numeric>

namespace orvane {

// Row r of the kernel is factor[r] times `base` when `separable`.
template <int kColumns, int kRows>
struct TSeparableRows {
    bool separable = false;  // a tap other than 0, and every row factor[r] times base
    int lead = 0;            // the first column where the base is not 0
    std::array<std::int64_t, kColumns> base{};
    std::array<std::int64_t, kRows> factor{};
};

// The base row is the first row with a tap other than 0, divided by the greatest common divisor
// of its taps (so its lead tap keeps its sign); each row's factor is its tap in the lead column
// divided by the base's (truncating). Counted in 64 bits, so any 32-bit taps serve: a factor of
// INT32_MIN / -1 and the products of the check cannot overflow there. tapAt(r, c) gives row r,
// column c.
template <int kColumns, int kRows, class TapAt>
constexpr TSeparableRows<kColumns, kRows> SeparableRowsOf(const TapAt& tapAt) {
    TSeparableRows<kColumns, kRows> rows;
    int first = 0;
    for (; first < kRows; ++first) {
        bool zero = true;
        for (int c = 0; c < kColumns; ++c) zero = zero && tapAt(first, c) == 0;
        if (!zero) break;
    }
    if (first == kRows) return rows;
    std::int64_t divisor = 0;
    for (int c = 0; c < kColumns; ++c) divisor = std::gcd(divisor, std::int64_t{tapAt(first, c)});
    for (int c = 0; c < kColumns; ++c) rows.base[c] = std::int64_t{tapAt(first, c)} / divisor;
    while (rows.base[rows.lead] == 0) ++rows.lead;
    rows.separable = true;
    for (int r = 0; r < kRows; ++r) {
        rows.factor[r] = std::int64_t{tapAt(r, rows.lead)} / rows.base[rows.lead];
        for (int c = 0; c < kColumns; ++c) {
            rows.separable = rows.separable && tapAt(r, c) == rows.factor[r] * rows.base[c];
        }
    }
    return rows;
}

}  // namespace orvane
