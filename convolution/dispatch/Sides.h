// Where a vector body may join a column's side pixels from whole vectors (JoinedColumn,
// lanes/Pixels-inl.h): the rule both the 3x3 walk and the 5x5 ring ask, in one place.
#pragma once

#include <cstdint>

namespace orvane {

// Whether the vector of memory just before column x lies within its row, vectors of `step`
// pixels: pixels x - step through x - 1 are the row's own.
constexpr bool SideBeforeWithinRow(std::int32_t x, std::int32_t step) {
    return x >= step;
}

// Whether the vector of memory just after the run of `n` pixels from column x on lies within a
// row of `width` pixels: pixels x + n through x + n + step - 1 are the row's own.
constexpr bool SideAfterWithinRow(std::int32_t x, std::int32_t n, std::int32_t width,
                                  std::int32_t step) {
    return x + n + step <= width;
}

// Whether both do: a body that loads those vectors whole reads no pixel of another row, nor any
// memory before the first row or after the last. A walk along a row finds the runs that qualify
// as one stretch: the first holds from some column on, the second up to some column.
constexpr bool SidesWithinRow(std::int32_t x, std::int32_t n, std::int32_t width,
                              std::int32_t step) {
    return SideBeforeWithinRow(x, step) && SideAfterWithinRow(x, n, width, step);
}

}  // namespace orvane
