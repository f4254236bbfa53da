// Kernel records and the built-in catalogues. Taps run row by row from the top-left
// neighbour; they are applied as stored, never mirrored.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orvane {

// Tap i belongs to the neighbour at column offset i % 3 - 1 and row offset i / 3 - 1, so taps[4]
// weighs the pixel itself and taps[1] the one directly above. The catalogue below fills the fields
// by position, so their order must stay.
struct TConvolutionKernel3x3 {
    std::array<std::int32_t, 9> taps;
    // Scales the finished channel sum, not the single taps. With taps 1 2 1 / 2 4 2 / 1 2 1 and
    // divisor 16, a flat area of 100 sums to 1600 and comes back as 100.
    std::int32_t divisor;
};

// The same layout with a radius of two: taps[12] is the centre, and taps[7] (row 1, column 2) is
// the pixel directly above it.
struct TConvolutionKernel5x5 {
    std::array<std::int32_t, 25> taps;
    std::int32_t divisor;
};

// Radius three, centre at taps[24]. FilterPlainSquare<7> copies the taps into an array of exactly
// 49 signed 32-bit integers, so a change of element type or count here must be matched there.
struct TConvolutionKernel7x7 {
    std::array<std::int32_t, 49> taps;
    std::int32_t divisor;
};

// The records are plain sequences of signed 32-bit integers, divisor last.
static_assert(sizeof(TConvolutionKernel3x3) == 10 * sizeof(std::int32_t));
// 25 taps and the divisor: an added field or a wider tap type stops the build here.
static_assert(sizeof(TConvolutionKernel5x5) == 26 * sizeof(std::int32_t));
// 49 taps and the divisor, with no padding between or after them.
static_assert(sizeof(TConvolutionKernel7x7) == 50 * sizeof(std::int32_t));

// clang-format off
inline constexpr std::array<TConvolutionKernel3x3, 43> Filters3x3{{
    {{ 0,  0,  0,   0,  1,  0,   0,  0,  0},  1},  // 0
    {{ 1,  1,  1,   1,  1,  1,   1,  1,  1},  9},
    {{ 1,  1,  1,   1,  2,  1,   1,  1,  1}, 10},
    {{ 1,  1,  1,   1,  4,  1,   1,  1,  1}, 12},
    {{ 1,  1,  1,   1, 12,  1,   1,  1,  1}, 20},
    {{ 1,  2,  1,   2,  4,  2,   1,  2,  1}, 16},  // 5
    {{-1, -1, -1,  -1,  9, -1,  -1, -1, -1},  1},
    {{ 0, -1,  0,  -1,  5, -1,   0, -1,  0},  1},
    {{ 1, -2,  1,  -2,  5, -2,   1, -2,  1},  1},
    {{ 0, -1,  0,  -1, 20, -1,   0, -1,  0}, 16},
    {{ 0, -1,  0,   0,  1,  0,   0,  0,  0},  1},  // 10
    {{ 0,  0,  0,  -1,  1,  0,   0,  0,  0},  1},
    {{-1,  0,  0,   0,  1,  0,   0,  0,  0},  1},
    {{ 0, -1,  0,  -1,  4, -1,   0, -1,  0},  1},
    {{-1, -1, -1,  -1,  8, -1,  -1, -1, -1},  1},
    {{ 1, -2,  1,  -2,  4, -2,   1, -2,  1},  1},  // 15
    {{-1,  0, -1,   0,  4,  0,  -1,  0, -1},  1},
    {{ 0, -1,  0,   0,  2,  0,   0, -1,  0},  1},
    {{ 0,  0,  0,  -1,  2, -1,   0,  0,  0},  1},
    {{-1,  1,  1,  -1, -2,  1,  -1,  1,  1},  1},
    {{-1, -1,  1,  -1, -2,  1,   1,  1,  1},  1},  // 20
    {{-1, -1, -1,   1, -2,  1,   1,  1,  1},  1},
    {{ 1, -1, -1,   1, -2, -1,   1,  1,  1},  1},
    {{ 1,  1, -1,   1, -2, -1,   1,  1, -1},  1},
    {{ 1,  1,  1,   1, -2,  1,   1, -1, -1},  1},
    {{ 1,  1,  1,   1, -2,  1,  -1, -1, -1},  1},  // 25
    {{ 1,  1,  1,  -1, -2,  1,  -1, -1,  1},  1},
    {{-1,  0,  1,  -1,  1,  1,  -1,  0,  1},  1},
    {{-1, -1,  0,  -1,  1,  1,   0,  1,  1},  1},
    {{-1, -1, -1,   0,  1,  0,   1,  1,  1},  1},
    {{ 0, -1, -1,   1,  1, -1,   1,  1,  0},  1},  // 30
    {{ 1,  0, -1,   1,  1, -1,   1,  0, -1},  1},
    {{ 1,  1,  0,   1,  1, -1,   0, -1, -1},  1},
    {{ 1,  1,  1,   0,  1,  0,  -1, -1, -1},  1},
    {{ 0,  1,  1,  -1,  1,  1,  -1, -1,  0},  1},
    {{ 1,  2,  1,   0,  0,  0,  -1, -2, -1},  1},  // 35
    {{ 1,  0, -1,   2,  0, -2,   1,  0, -1},  1},
    {{-1, -1, -1,   0,  0,  0,   1,  1,  1},  1},
    {{ 1,  0, -1,   1,  0, -1,   1,  0, -1},  1},
    {{-1, -1, -1,  -1, 16, -1,  -1, -1, -1},  8},
    {{ 2,  2,  2,   2,  0,  2,   2,  2,  2}, 16},  // 40
    {{ 0,  1,  0,   1,  2,  1,   0,  1,  0},  6},
    {{ 1,  0,  1,   0,  0,  0,   1,  0, -2},  1},
}};

// Matched to Filters3x3 by position alone: entry 5, the Gaussian, labels the kernel with divisor
// 16. Insert, move or remove entries in both arrays at the same index. The compiler rejects too
// many names, but too few still build and leave empty names at the end.
inline constexpr std::array<std::string_view, 43> FilterNames3x3{
    "No filtering",
    "Average Low pass",
    "LP1 low pass",
    "LP2 low pass",
    "LP3 low pass",
    "Gaussian low pass",
    "Mean removal high pass",
    "HP1 high pass",
    "HP2 high pass",
    "HP3 high pass",
    "Horiz shift/difference edge enhance",
    "Vert shif/difference edge enhance",
    "Horiz/Vert shif/difference edge enhance",
    "Laplacian 1 edge enhance",
    "Laplacian 2 edge enhance",
    "Laplacian 3 edge enhance",
    "Diagonal Laplacian edge enhance",
    "Horiz Laplace edge enhance",
    "Vert Laplace edge enhance",
    "East gradient directional",
    "South-east gradient directional",
    "South gradient directional",
    "South-west gradient directional",
    "West gradient directional",
    "North-west gradient directional",
    "North gradient directional",
    "North-east gradient directional",
    "East emboss",
    "South-east emboss",
    "South emboss",
    "South-west emboss",
    "West emboss",
    "North-west emboss",
    "North emboss",
    "North-east emboss",
    "Horiz Sobel contour",
    "Vert Sobel contour",
    "Horiz Prewitt",
    "Vert Prewitt",
    "Sharpen",
    "Soften",
    "Soften less",
    "Color emboss",
};

// The number above each kernel is its array index, so inserting one in the middle shifts those
// after it. The taps' total against the divisor decides what a flat area becomes: entry 1 totals
// 16 * 16 = 256, so 255 sums to 65280, past 16 bits, and divides back to 255. Entry 2 totals -5 -
// 10 + 10 + 5 = 0, so a flat area gives 0 before any bias.
inline constexpr std::array<TConvolutionKernel5x5, 7> Filters5x5{{
    // 0: identity
    {{ 0,  0,  0,  0,  0,
       0,  0,  0,  0,  0,
       0,  0,  1,  0,  0,
       0,  0,  0,  0,  0,
       0,  0,  0,  0,  0}, 1},
    // 1: binomial blur, the outer product of 1 4 6 4 1 with itself
    {{ 1,  4,  6,  4,  1,
       4, 16, 24, 16,  4,
       6, 24, 36, 24,  6,
       4, 16, 24, 16,  4,
       1,  4,  6,  4,  1}, 256},
    // 2: vertical gradient
    {{-1, -1, -1, -1, -1,
      -2, -2, -2, -2, -2,
       0,  0,  0,  0,  0,
       2,  2,  2,  2,  2,
       1,  1,  1,  1,  1}, 1},
    // 3: one row repeated
    {{-1, -2,  0, -2, -1,
      -1, -2,  0, -2, -1,
      -1, -2,  0, -2, -1,
      -1, -2,  0, -2, -1,
      -1, -2,  0, -2, -1}, 1},
    // 4: Laplacian
    {{-1, -3, -4, -3, -1,
      -3,  0,  6,  0, -3,
      -4,  6, 20,  6, -4,
      -3,  0,  6,  0, -3,
      -1, -3, -4, -3, -1}, 1},
    // 5: mean removal
    {{-1, -1, -1, -1, -1,
      -1, -1, -1, -1, -1,
      -1, -1, 24, -1, -1,
      -1, -1, -1, -1, -1,
      -1, -1, -1, -1, -1}, 1},
    // 6: two diagonal taps against the centre
    {{-1,  0,  0,  0,  0,
       0, -2,  0,  0,  0,
       0,  0,  4,  0,  0,
       0,  0,  0,  0,  0,
       0,  0,  0,  0,  0}, 1},
}};
// clang-format on

}  // namespace orvane
