// How the lane bodies walk a band of the interior: a vector of pixels at a time, rows alone or in
// groups that share their source rows. Compiled once per vector target.

#if defined(ORVANE_WALK_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVANE_WALK_INL_H_
#undef ORVANE_WALK_INL_H_
#else
#define ORVANE_WALK_INL_H_
#endif

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "convolution/dispatch/Frame.h"
#include "convolution/dispatch/Sides.h"
#include "convolution/lanes/Inline.h"
#include "convolution/lanes/Pixels-inl.h"
#include "platform/Bitmap32.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if ORVANE_LANE_BODIES

// Calls op(i) for vectors at 0, step, 2 step, ... covering [0, count), the last one moved back
// to end at count. Needs count >= step.
template <class Op>
HWY_INLINE void ForEachVectorIn(std::int32_t count, std::int32_t step, const Op& op) {
    std::int32_t i = 0;
    for (; i + step <= count; i += step) op(i);
    if (i < count) op(count - step);
}

// Calls op(i) as ForEachVectorIn does, but after the first vector the walk moves on to `aligned`
// (1 <= aligned <= step) and on in steps of a vector: the vectors in between start where
// `aligned` does, on a vector of memory when it is the first column whose output starts one.
// Needs count >= step.
template <class Op>
HWY_INLINE void ForEachAlignedVectorIn(std::int32_t count, std::int32_t step, std::int32_t aligned,
                                       const Op& op) {
    op(0);
    std::int32_t i = aligned;
    for (; i + step <= count; i += step) op(i);
    if (i < count) op(count - step);
}

// Calls op(i, stream) for the vectors of a run of `count` output pixels as ForEachVectorIn calls
// op(i), `stream` (std::true_type or std::false_type) saying whether the vector's store streams
// (StreamPacked). With `streamed`, the walk moves on after the first vector to `aligned`, the
// first pixel whose store starts a vector of memory (0 .. step - 1), and streams from there in
// steps of a vector; the first vector where it is not aligned, and the last, moved back, store as
// usual. Each loop holds its kind of store as a constant: a test per vector took 7 of the
// Laplacian ring's 116 AVX2 instructions a pass. Needs count >= step.
template <class Op>
HWY_INLINE void ForEachStreamedVectorIn(std::int32_t count, std::int32_t step, bool streamed,
                                        std::int32_t aligned, const Op& op) {
    const std::false_type stored;
    if (!streamed) {
        ForEachVectorIn(count, step, [&](std::int32_t i) ORVANE_INLINE { op(i, stored); });
        return;
    }
    std::int32_t i = 0;
    if (aligned != 0) {
        op(0, stored);
        i = aligned;
    }
    for (; i + step <= count; i += step) op(i, std::true_type());
    if (i < count) op(count - step, stored);
}

// How the vectors of a chunk's output rows store (ForEachStreamedVectorIn): streamed from the
// pixel `aligned` on where the plan streams the output; the rows start alike within a vector.
struct TOutputRun {
    bool streamed = false;
    std::int32_t aligned = 0;

    template <class Op>
    HWY_INLINE void ForEach(std::int32_t count, const Op& op) const {
        ForEachStreamedVectorIn(count, PixelsPerVector(), streamed, aligned, op);
    }
};

// How many pixels from `first` on the first whose store starts a vector of memory lies
// (0 .. step - 1): pixels are 4-byte aligned, and vectors a whole number of pixels.
HWY_INLINE std::int32_t AlignedPixel(const TColor32* first, std::int32_t step) {
    const std::size_t bytes = static_cast<std::size_t>(step) * sizeof(TColor32);
    const std::size_t offset = reinterpret_cast<std::uintptr_t>(first) % bytes;
    return static_cast<std::int32_t>((bytes - offset) % bytes / sizeof(TColor32));
}

// The `aligned` of ForEachAlignedVectorIn for a run of output pixels from `first` on: the first
// pixel after the first vector whose store starts a vector of memory (1 .. step).
HWY_INLINE std::int32_t AlignedAfterFirst(const TColor32* first, std::int32_t step) {
    const std::int32_t ahead = AlignedPixel(first, step);
    return ahead == 0 ? step : ahead;
}

// Walks the band's rows of the interior, a vector of pixels at a time; the last vector of a row
// is moved back to end at the last interior pixel, recomputing a few pixels rather than reading
// past the row. Needs width - 2 * radius >= PixelsPerVector().
template <class VectorOp>
HWY_INLINE void ForEachInteriorVector(std::int32_t width, TBand band, std::int32_t radius,
                                      const VectorOp& op, std::int32_t step = PixelsPerVector()) {
    const std::int32_t end = width - radius;
    for (std::int32_t y = band.y0; y < band.y1; ++y) {
        std::int32_t x = radius;
        for (; x + step <= end; x += step) op(x, y);
        if (x < end) op(end - step, y);
    }
}

// f(integral_constant<int, 0>), ..., f(integral_constant<int, K - 1>) for the `outputs` count
// of ForEachInteriorRowGroup (an integral_constant): each output row of a group unrolled, its
// index known when compiling, without an array of vectors.
template <class F, int... kI>
HWY_INLINE void ForEachOutput(std::integer_sequence<int, kI...>, const F& f) {
    (f(std::integral_constant<int, kI>()), ...);
}

template <class Outputs, class F>
HWY_INLINE void ForEachOutput(Outputs, const F& f) {
    ForEachOutput(std::make_integer_sequence<int, Outputs::value>(), f);
}

// The rows under a group of K output rows y .. y + K - 1: source rows y - R .. y + R + K - 1
// and the output rows. A row walked alone uses the first 2 R + 1 source rows and the first output
// row; the rest are null.
template <int kRadius, int kOutputs>
struct RowGroup {
    const TColor32* source[2 * kRadius + kOutputs];
    TColor32* destination[kOutputs];
};

// Whether the row groups fetch their source rows ahead of the column they are at. On AVX-512 a
// step of a group reads a whole cache line of each source row under it and writes one of each
// output row, and on images beyond the cache the hardware did not foresee the group's rows in
// time on the 2-core AMD EPYC where this was measured: the packed 3x3 bodies ran slower there
// than on AVX2, which reads and writes half a line a step (2560 x 1600, 4 rounds alternated: HP1
// 2.05 times the copy against AVX2's 1.72, the blur 2.45 against 2.15; with the prefetches 1.55
// and 1.92, AVX2 level with or without them).
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
constexpr bool kPrefetchGroupRows = true;
#else
constexpr bool kPrefetchGroupRows = false;
#endif
// How far ahead, in pixels: eight cache lines of each source row. The output rows are not
// fetched: on the 15-core AMD EPYC with AVX-512 the groups took 0.91-0.97 of their time on the
// photograph without those fetches (paired rounds), and eight lines ahead of the sources rather
// than four took the blur and Sharpen a little further (docs/bench.md). The 5x5 ring, whose
// output rows go a chunk at a time down a column strip, still fetches its own (TRowsAhead).
constexpr std::int32_t kSourceRowsAhead = 128;

// The address `pixels` on from p, as a number: past the bitmap's last row it points at no pixel,
// which a prefetch may name (it never faults) but pointer arithmetic may not.
template <class T>
HWY_INLINE T* AddressAhead(T* p, std::int32_t pixels) {
    return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(p) +
                                static_cast<std::uintptr_t>(pixels) * sizeof(TColor32));
}

// The lines of a group's source rows kAhead pixels ahead of column x (kPrefetchGroupRows). Past
// a row's end they are the next row's first lines.
template <std::int32_t kAhead, int kRadius, int kOutputs>
HWY_INLINE void PrefetchRowsAhead(const RowGroup<kRadius, kOutputs>& rows, int count,
                                  std::int32_t x) {
    for (int r = 0; r < 2 * kRadius + count; ++r) {
        hwy::Prefetch(AddressAhead(rows.source[r], x + kAhead));
    }
}

// Calls op(i, within) for the vectors of a run of `count` pixels as ForEachAlignedVectorIn
// calls op(i); `within` is std::true_type for the steps whose vectors just before and just
// after their own lie within the row (SidesWithinRow, dispatch/Sides.h), the run starting
// `before` pixels into a row of count + 2 before, else std::false_type. Those steps are the
// middle of the loop, each half of the rule asked where it can end the stretch: its first step
// at most comes before them, its last two at most after them, and the first and last vectors of
// the run.
template <class Op>
HWY_INLINE void ForEachAlignedVectorWithin(std::int32_t count, std::int32_t step,
                                           std::int32_t aligned, std::int32_t before,
                                           const Op& op) {
    const std::false_type edge;
    const std::int32_t width = count + 2 * before;
    op(0, edge);
    std::int32_t i = aligned;
    for (; i + step <= count && !SideBeforeWithinRow(before + i, step); i += step) op(i, edge);
    for (; i + step <= count && SideAfterWithinRow(before + i, step, width, step); i += step) {
        op(i, std::true_type());
    }
    for (; i + step <= count; i += step) op(i, edge);
    if (i < count) op(count - step, edge);
}

// Walks the band as ForEachInteriorVector does, output rows in groups of kOutputs, for bodies
// that share the source rows under a group: op(rows, x, std::integral_constant<int, kOutputs>())
// writes the pixels from column x on of every row of the group, and the rows left at the bottom
// (fewer than kOutputs) go alone, op(rows, x, std::integral_constant<int, 1>()). With kSides,
// op(rows, x, outputs, within) instead, `within` as ForEachAlignedVectorWithin gives it (always
// std::false_type where the width does not join sides, kJoinsSides). The row
// pointers are worked out once per group: stores through the destination's bytes may alias the
// bitmap's fields, which the compiler would otherwise read again for every vector. Force op
// inline (ORVANE_INLINE, lanes/Inline.h): called, the row pointers and the vectors it holds across
// its steps go through memory. On AVX-512 the source rows are fetched kAhead pixels ahead.
template <int kRadius, int kOutputs, bool kSides = false, std::int32_t kAhead = kSourceRowsAhead,
          class Op>
HWY_INLINE void ForEachInteriorRowGroup(TBitmap32& destination, const TBitmap32& source, TBand band,
                                        const Op& op) {
    const std::int32_t end = band.y1;
    const std::int32_t interior = source.Width() - 2 * kRadius;
    const std::int32_t step = PixelsPerVector();
    const auto walk = [&](std::int32_t y, auto outputs) ORVANE_INLINE {
        constexpr int kCount = decltype(outputs)::value;
        RowGroup<kRadius, kOutputs> rows{};
        for (int r = 0; r < 2 * kRadius + kCount; ++r) {
            rows.source[r] = source.RowPointer(y - kRadius + r);
        }
        for (int k = 0; k < kCount; ++k) rows.destination[k] = destination.RowPointer(y + k);
        // After the first vector, the columns whose stores (and centre loads) start on a vector
        // of memory where rows do: an interior that starts a pixel into a line split every
        // AVX-512 store and centre load across two cache lines, and every other AVX2 one.
        const std::int32_t ahead = AlignedAfterFirst(rows.destination[0] + kRadius, step);
        if constexpr (kSides && kJoinsSides) {
            ForEachAlignedVectorWithin(interior, step, ahead, kRadius,
                                       [&](std::int32_t i, auto within) ORVANE_INLINE {
                                           if constexpr (kPrefetchGroupRows)
                                               PrefetchRowsAhead<kAhead>(rows, kCount, kRadius + i);
                                           op(rows, kRadius + i, outputs, within);
                                       });
        } else {
            ForEachAlignedVectorIn(interior, step, ahead, [&](std::int32_t i) ORVANE_INLINE {
                if constexpr (kPrefetchGroupRows) {
                    PrefetchRowsAhead<kAhead>(rows, kCount, kRadius + i);
                }
                if constexpr (kSides) {
                    op(rows, kRadius + i, outputs, std::false_type());
                } else {
                    op(rows, kRadius + i, outputs);
                }
            });
        }
    };
    std::int32_t y = band.y0;
    for (; y + kOutputs <= end; y += kOutputs) walk(y, std::integral_constant<int, kOutputs>());
    for (; y < end; ++y) walk(y, std::integral_constant<int, 1>());
}

// Output rows in pairs (ForEachInteriorRowGroup): op(rows, x, std::true_type()) writes both rows
// of a pair, op(rows, x, std::false_type()) the last row alone when the interior has an odd number
// of rows.
template <int kRadius>
using RowPair = RowGroup<kRadius, 2>;

template <int kRadius, class Op>
HWY_INLINE void ForEachInteriorRowPair(TBitmap32& destination, const TBitmap32& source, TBand band,
                                       const Op& op) {
    ForEachInteriorRowGroup<kRadius, 2>(
        destination, source, band,
        [&](const RowPair<kRadius>& rows, std::int32_t x, auto outputs) ORVANE_INLINE {
            constexpr bool kPair = decltype(outputs)::value == 2;
            op(rows, x, std::bool_constant<kPair>());
        });
}

#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // include guard toggle
