// Where a vector body may join a column's side pixels from whole vectors (JoinedColumn,
// lanes/Pixels-inl.h): the rule both the 3x3 walk and the 5x5 ring ask, in one place.
#pragma once

#include <cstdint>

namespace orvane {

// Whether the vectors of memory just before and just after the run of `n` pixels from column x
// on lie within a row of `width` pixels, vectors of `step` pixels: pixels x - step through
// x + n + step - 1 are the row's own. A body that loads those vectors whole reads no pixel of
// another row, nor any memory before the first row or after the last.
constexpr bool SidesWithinRow(std::int32_t x, std::int32_t n, std::int32_t width,
                              std::int32_t step) {
    return x >= step && x + n + step <= width;
}

}  // namespace orvane
