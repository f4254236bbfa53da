// The route of one call: which body filters the image and how it finishes the sums, decided
// once per call in scalar code from the kernel, the finish and the width. The vector bodies take
// the plan and do arithmetic; they decide nothing about the kernel. Tests tabulate the plans,
// and the console benchmark prints them.
//
// The proofs each route rests on are in SumRange.h, the kernel shapes in KernelShape.h.
#pragma once

#include <hwy/detect_targets.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "convolution/LaneArithmetic.h"

namespace orvane::plan {

enum class TRoute : std::uint8_t {
    kEmulation,        // packed, no vectors: the lane arithmetic one pixel at a time
    kScalar,           // plain, no vectors (or sums too wide for any vector route): scalar C++
    kCopy,             // the identity kernel: the interior copied as it is
    kByteDifference,   // 3x3, a tap of 1 less a tap of 1, sums as they are: bytes' difference
    kFillBias,         // every shifted sum is 0: each interior channel is clamp(bias)
    kLaneSteps,        // packed, sums not proven exact: the lane steps as written, in tap order
    kEveryTapExact,    // 3x3 exact sums, every tap multiplied
    kArrangement,      // 3x3 exact sums, the body compiled for the kernel's arrangement of taps
    kSeparable,        // 3x3 exact sums of a separable kernel: each source row's sum once
    kFewTaps,          // 5x5 exact sums straight from the source, the taps other than 0 alone
    kRowSumRing,       // 5x5 exact sums over a ring of row sums, each source row summed once
    kWordSums,         // plain: the sums modulo 2^16, finished in 16 bits
    kWordSumsDivided,  // plain: the sums modulo 2^16, divided through a 16-bit reciprocal
    kSeparableWords,   // plain: a separable kernel's sums beyond 16 bits in two 16-bit parts
    kWordSumsWidened,  // plain: the sums modulo 2^16, widened to 32 bits for the finish
    kWideSums,         // plain: the sums in 32 bits
    kBlur121,          // the Gaussian blur: 1 2 1 row sums, four output rows at a time
    kSharpen,          // the sharpen filter: 5 c less the four neighbours
    kBoxAndCentre,     // 3x3 and 5x5 exact sums of a box around a centre: each row's sum shared
    kCrossAndCentre,   // 3x3 exact sums of a cross around a centre: each row's centre shared
    kRowsAndCentre,    // 3x3 exact sums of rows in proportion less a centre: each row's sum shared
};

// How a body turns its sums into the value the pack limits to 0..255.
enum class TFinishKind : std::uint8_t {
    kAsIs,          // the sum itself (the unit forms)
    kShift,         // 16-bit: logical shift of the lane, then the bias with saturation
    kShiftRows,     // 16-bit: each kernel row's sum shifted, rows and bias added with saturation
    kReciprocal,    // 16-bit: multiply-high by the reciprocal, shift, the bias with saturation
    kAdd,           // 32-bit: S + bias
    kSubtractFrom,  // 32-bit: bias - S
    kShiftWide,     // 32-bit: logical shift of S (0 for counts of 32 and more), plus bias
    kDivide,        // 32-bit: S / divisor truncating, plus bias
};

struct TFinish {
    TFinishKind kind = TFinishKind::kAsIs;
    std::int32_t shift = 0;        // kShift, kShiftRows, kShiftWide; kReciprocal: the reciprocal's
    std::int32_t bias = 0;         // the 16-bit finishes take its low 16 bits
    std::int32_t divisor = 1;      // kDivide
    std::uint16_t multiplier = 0;  // kReciprocal
    bool operator==(const TFinish&) const = default;
};

// Whether the finish leaves the 16-bit sums as they are: the unit forms, and the shift of 0 with
// a bias whose low 16 bits are 0.
constexpr bool LeavesSumsAsIs(const TFinish& finish) {
    return finish.kind == TFinishKind::kAsIs ||
           (finish.kind == TFinishKind::kShift && finish.shift == 0 &&
            lane::Low16(finish.bias) == 0);
}

struct TPlan {
    TRoute route = TRoute::kScalar;
    TFinish finish;
    // kArrangement: the index among kCatalogueArrangements; kRowsAndCentre: among
    // kCatalogueRowsPatterns; kRowSumRing: among kPresetShapes,
    // or -1 for the body that serves any shape; kBoxAndCentre, kCrossAndCentre: the
    // neighbours' TapKind (add, subtract or multiply).
    std::int8_t shape = -1;
    bool mirrored = false;      // kRowSumRing: mirrored pairs of taps share a multiply
    bool separable = false;     // kRowSumRing: the base row's sums alone, times each row's factor
    bool outerOnes = false;     // kSeparable: the outer taps of base and factors are 1;
                                // kRowSumRing: the base's outer taps are 1 (mirrored,
                                // separable); kSeparableWords: the base's and the factors',
                                // both mirrored, mirrored pairs of taps and of rows sharing a
                                // multiply
    bool highProducts = false;  // kRowSumRing, kShiftRows: each row as one high product
    std::int8_t preShift = 0;   // kSeparableWords: the shift of the sums' upper part
    bool streamed = false;      // kRowSumRing: the output written past the caches (StreamsOutput)
    bool grouped = false;       // kRowSumRing, a preset shape: whole rows in groups (GroupsRows)
    bool operator==(const TPlan&) const = default;
};

// What the output of a call looks like to the caches.
struct TOutputLayout {
    std::size_t bytes = 0;        // the destination's pixels
    std::size_t rowBytes = 0;     // one row's
    std::size_t vectorBytes = 0;  // one vector of the width's
    std::size_t cacheBytes = 0;   // the last-level cache; 0 where unknown
};

// Whether the route writes its output with streaming stores, which go to memory without reading
// each line in first and without evicting the source rows still to be read: the ring of row
// sums, whose output rows are written a chunk at a time down a column strip, where the output is
// larger than the last-level cache (below that, the output is read again from the cache after
// the call) and every row starts at the same offset within a vector, so that one column starts
// an aligned vector in every row. Packed Laplacian, AVX2, 3840 x 2160: 11.0 to 9.5 ms (medians
// of five alternated rounds; docs/bench.md).
bool StreamsOutput(TRoute route, const TOutputLayout& layout);

// What a vector width has bodies for. The bodies compiled per arrangement and per preset shape
// are compiled on the widths most processors run, not on every width (they cost build time).
struct TWidthBodies {
    bool vectors = false;
    bool arrangements = false;  // the 3x3 bodies per catalogue arrangement
    bool presetRings = false;   // the 5x5 ring bodies per preset shape
    bool joinedSides = false;   // side columns joined from aligned loads (AVX-512, LoadColumn)
};

// For a Highway target bit (HWY_AVX2, ...); 0 for no vectors.
constexpr TWidthBodies BodiesFor(std::int64_t highwayTarget) {
    if (highwayTarget == 0) return {};
#ifdef ORVANE_LEAN_BODIES
    constexpr bool kShaped = false;
#else
    constexpr bool kShaped = true;
#endif
    const bool joined = highwayTarget == HWY_AVX3 || highwayTarget == HWY_AVX3_DL;
    const bool wide = highwayTarget == HWY_AVX2 || joined;
    return {true, kShaped && wide, kShaped && wide, joined};
}

// Whether a preset shape's ring body walks whole rows in groups of output rows rather than
// column chunks down the image: on widths that join side columns (the group holds its sums in
// AVX-512's 32 registers; on AVX2 it ran level with the chunks), where the source and the
// output together exceed half the last-level cache. A chunk a row at a time down a column strip
// is a short run of each row, which the hardware prefetchers do not foresee: beyond the cache
// the ring's time came near the sum of its arithmetic's and the copy's. Whole rows are runs
// they follow. The Laplacian on the 15-core AMD EPYC (32 MiB of L3), the source and output
// together a fraction of that: 3840 x 2160 (1.98) 0.80 of the streamed chunks' time, the
// photograph (0.98) 0.86-0.92, 2048 x 1280 (0.63) 0.93, 1920 x 1200 (0.55) 0.99, 1920 x 1080
// (0.49) 1.10, 1280 x 800 (0.24) 1.14 (paired rounds, docs/bench.md).
bool GroupsRows(const TPlan& plan, const TWidthBodies& bodies, const TOutputLayout& layout);

// The plan with the walks its output's layout calls for: row groups (GroupsRows), else streamed
// stores where StreamsOutput says.
TPlan WithLayout(TPlan plan, const TWidthBodies& bodies, const TOutputLayout& layout);

// 5x5 kernels with at most this many taps other than 0 are summed straight from the source
// (kFewTaps): a tap there costs about a thirteenth of what the ring of row sums costs in all.
inline constexpr int kMostFewTaps = 8;

// The packed forms: `shiftForm` false for the unit form (shift and bias unused).
TPlan PlanPacked3x3(const std::array<std::int32_t, 9>& taps, bool shiftForm, std::int32_t shift,
                    std::int32_t bias, TWidthBodies bodies);
TPlan PlanPacked5x5(const std::array<std::int32_t, 25>& taps, bool shiftForm, std::int32_t shift,
                    std::int32_t bias, TWidthBodies bodies);

// The plain forms' three slots.
enum class TPlainSlot : std::uint8_t { kUnit, kShift, kDivide };
struct TPlainCall {
    TPlainSlot slot = TPlainSlot::kUnit;
    std::int32_t shift = 0;    // kShift
    std::int32_t divisor = 1;  // kDivide
    std::int32_t bias = 0;     // kShift, kDivide
};
// taps: 9, 25 or 49 of them.
TPlan PlanPlain(std::span<const std::int32_t> taps, const TPlainCall& call, TWidthBodies bodies);

TPlan PlanGaussianBlur(bool packed, TWidthBodies bodies);
TPlan PlanSharpen(bool packed, TWidthBodies bodies);

// "row-sum-ring", "word-sums", ...: short and stable, for scripts.
std::string_view RouteName(TRoute route);
// The route's name and parameters in one line: "row-sum-ring mirrored preset=1; as-is".
std::string Describe(const TPlan& plan);

}  // namespace orvane::plan
