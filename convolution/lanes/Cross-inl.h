// The body for a cross around a centre (the HP1 high pass, the sharpen filter: 5 c less the four
// neighbours), compiled once per vector target. Twins: the 3x3 arrangement bodies
// (Convolve3x3_lanes.cpp), which spend a step per tap, and the lane emulations.

#if defined(ORVANE_CROSS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVANE_CROSS_INL_H_
#undef ORVANE_CROSS_INL_H_
#else
#define ORVANE_CROSS_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>
#include <type_traits>
#include <utility>

#include "convolution/dispatch/Frame.h"
#include "convolution/lanes/Inline.h"
#include "convolution/lanes/Pixels-inl.h"
#include "convolution/lanes/Taps-inl.h"
#include "convolution/lanes/Walk-inl.h"
#include "convolution/plan/KernelShape.h"
#include "platform/Bitmap32.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if ORVANE_LANE_BODIES

// The edges' value times the sum of the four neighbours above, below, left and right, plus the
// centre's value times the centre (plan::CrossAndCentreOf). Output rows go in groups of eight:
// the centre column of each source row is loaded and split once per group and serves as the
// neighbour above, the centre and the neighbour below; the rows in pairs loaded the centre rows
// twice as often. The sums are regrouped and wrap modulo 2^16, exact where the plan proved the
// whole sum fits (FitsSignedWords); over the words and the odd bytes (LoadWords), the words' sum
// less 256 times the odd bytes' is the even bytes'.
template <TapKind kEdge, class Finish>
HWY_NOINLINE void FilterCross(TBitmap32& destination, const TBitmap32& source,
                              const plan::TCrossAndCentre& kernel, const Finish& finish,
                              TBand band) {
    const D16 d;
    const V16 edge = hn::Set(d, kernel.edge);
    const V16 centre = hn::Set(d, kernel.centre);
    const auto weigh = [&](V16 neighbours, V16 c) ORVANE_INLINE {
        const V16 weighted = hn::Mul(c, centre);
        if constexpr (kEdge == TapKind::kAdd) return hn::Add(weighted, neighbours);
        if constexpr (kEdge == TapKind::kSubtract) return hn::Sub(weighted, neighbours);
        return hn::Add(weighted, hn::Mul(neighbours, edge));
    };
    const auto group = [&](const RowGroup<1, 8>& rows, std::int32_t x, auto outputs,
                           auto within) ORVANE_INLINE {
        V16 aboveWords, aboveOdd, midWords, midOdd;
        LoadWords(rows.source[0] + x, aboveWords, aboveOdd);
        LoadWords(rows.source[1] + x, midWords, midOdd);
        const auto output = [&](auto k) ORVANE_INLINE {
            V16 belowWords, belowOdd, leftWords, leftOdd, rightWords, rightOdd;
            LoadWords(rows.source[k + 2] + x, belowWords, belowOdd);
            LoadSides(rows.source[k + 1] + x, within, leftWords, leftOdd, rightWords, rightOdd);
            const V16 odd =
                weigh(hn::Add(hn::Add(aboveOdd, belowOdd), hn::Add(leftOdd, rightOdd)), midOdd);
            const V16 words = weigh(
                hn::Add(hn::Add(aboveWords, belowWords), hn::Add(leftWords, rightWords)), midWords);
            StorePacked(finish(hn::Sub(words, hn::ShiftLeft<8>(odd))), finish(odd),
                        rows.destination[k] + x);
            aboveWords = midWords;
            aboveOdd = midOdd;
            midWords = belowWords;
            midOdd = belowOdd;
        };
        ForEachOutput(outputs, output);
    };
    ForEachInteriorRowGroup<1, 8, true>(destination, source, band, group);
}

#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // include guard toggle
