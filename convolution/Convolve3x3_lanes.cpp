// The 3x3 family's vector bodies, once per width, and the fill of its slots. Packed lanes:
// Convolve3x3UnitMMX and Convolve3x3ShiftMMX, references the LaneEmulation pair; plain:
// lanes/PlainRoutes-inl.h, references Convolve3x3UnitPlain, Convolve3x3ShiftPlain,
// Convolve3x3Divide.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convolution/Convolve3x3_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "convolution/Convolve3x3.h"
#include "convolution/Kernels.h"
#include "convolution/LaneArithmetic.h"
#include "convolution/dispatch/Frame.h"
#include "convolution/dispatch/Lanes.h"
#include "convolution/lanes/Blur121-inl.h"
#include "convolution/lanes/Cross-inl.h"
#include "convolution/lanes/Inline.h"
#include "convolution/lanes/Pixels-inl.h"
#include "convolution/lanes/PlainRoutes-inl.h"
#include "convolution/lanes/Taps-inl.h"
#include "convolution/lanes/Walk-inl.h"
#include "convolution/plan/KernelShape.h"
#include "convolution/plan/Plan.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

#if ORVANE_LANE_BODIES

using plan::KindAt;
using plan::TArrangement;

// acc +sat (p * tap) on both halves, the tap's kind known when compiling; with kWrap, + modulo
// 2^16 instead (only where the lane sums are proven exact, plan::FitsSignedWords). The first tap of
// a sum that starts at 0 is the product alone: 0 +sat p is p.
template <TapKind kKind, bool kFirst, bool kWrap>
HWY_INLINE void Accumulate(V16 tap, V16 pEven, V16 pOdd, V16& even, V16& odd) {
    const auto add = [](V16 a, V16 b) { return kWrap ? hn::Add(a, b) : hn::SaturatedAdd(a, b); };
    const auto sub = [](V16 a, V16 b) { return kWrap ? hn::Sub(a, b) : hn::SaturatedSub(a, b); };
    if constexpr (kKind == TapKind::kAdd) {
        even = kFirst ? pEven : add(even, pEven);
        odd = kFirst ? pOdd : add(odd, pOdd);
    } else if constexpr (kKind == TapKind::kSubtract) {
        even = sub(even, pEven);
        odd = sub(odd, pOdd);
    } else if constexpr (kKind == TapKind::kMultiply) {
        even = kFirst ? hn::Mul(pEven, tap) : add(even, hn::Mul(pEven, tap));
        odd = kFirst ? hn::Mul(pOdd, tap) : add(odd, hn::Mul(pOdd, tap));
    }
}

// Both halves of the column kPixels over from `centre` (LoadColumn), split for the road taken.
template <bool kExact, int kPixels, class Within>
HWY_INLINE void LoadSplit(const TColor32* centre, Within within, V16& even, V16& odd) {
    const V16 raw = LoadColumn<kPixels>(centre, within);
    if constexpr (kExact) {
        SplitWords(raw, even, odd);
    } else {
        SplitPixels(raw, even, odd);
    }
}

// The even sum from the sum over words (exact road); nothing on the tap-order road.
template <bool kExact>
HWY_INLINE V16 EvenSum(V16 even, V16 odd) {
    return kExact ? hn::Sub(even, hn::ShiftLeft<8>(odd)) : even;
}

// Whether tap is the first of the pattern other than 0.
constexpr bool FirstUsed(TArrangement pattern, int tap) {
    for (int i = 0; i < tap; ++i) {
        if (KindAt(pattern, i) != TapKind::kSkip) return false;
    }
    return KindAt(pattern, tap) != TapKind::kSkip;
}

// f(integral_constant<int, 0>), ..., f(integral_constant<int, N - 1>): indices known when
// compiling, without an array of vectors.
template <class F, int... kI>
HWY_INLINE void ForEachIndex(std::integer_sequence<int, kI...>, const F& f) {
    (f(std::integral_constant<int, kI>()), ...);
}

// Per lane: p_i = low 16 bits of v_i * t_i; acc = p_0 +sat p_1 +sat ... +sat p_8 in tap
// order; `finish` (nothing, or shift and bias); pack to bytes with unsigned saturation.
// Rows go in pairs: each of the four source rows under a pair is split once per column offset
// and feeds both sums, each still in its own tap order. That saves a third of the splitting,
// which is most of the work besides the sums.
template <TArrangement kPattern, bool kExact, class Finish>
HWY_NOINLINE void Filter3x3(TBitmap32& destination, const TBitmap32& source,
                            const TConvolutionKernel3x3& kernel, const Finish finish, TBand band) {
    const D16 d;
    TapVectors<D16, 9> taps;
    for (int i = 0; i < 9; ++i) taps.Set(i, lane::Low16(kernel.taps[i]));
    // Inlined at each use: called, the tap vectors and the row pointers go through memory.
    const auto oneRow = [&](const RowPair<1>& rows, std::int32_t x, auto within) ORVANE_INLINE {
        V16 even = hn::Zero(d);
        V16 odd = hn::Zero(d);
        ForEachIndex(std::make_integer_sequence<int, 9>(), [&](auto i) {
            constexpr int kTap = decltype(i)::value;
            constexpr TapKind kKind = KindAt(kPattern, kTap);
            if constexpr (kKind != TapKind::kSkip) {
                V16 pEven, pOdd;
                LoadSplit<kExact, kTap % 3 - 1>(rows.source[kTap / 3] + x, within, pEven, pOdd);
                Accumulate<kKind, FirstUsed(kPattern, kTap), kExact>(taps[kTap], pEven, pOdd, even,
                                                                     odd);
            }
        });
        StorePacked(finish(EvenSum<kExact>(even, odd)), finish(odd), rows.destination[0] + x);
    };
    const auto twoRows = [&](const RowPair<1>& rows, std::int32_t x, auto within) ORVANE_INLINE {
        V16 even0 = hn::Zero(d);
        V16 odd0 = hn::Zero(d);
        V16 even1 = hn::Zero(d);
        V16 odd1 = hn::Zero(d);
        // Source row r of the four, column offset c: tap 3r + c of row y, 3(r - 1) + c of y + 1.
        ForEachIndex(std::make_integer_sequence<int, 12>(), [&](auto i) {
            constexpr int kR = decltype(i)::value / 3;
            constexpr int kC = decltype(i)::value % 3;
            constexpr int kUpper = 3 * kR + kC;
            constexpr int kLower = 3 * (kR - 1) + kC;
            constexpr TapKind kUpperKind = kR < 3 ? KindAt(kPattern, kUpper) : TapKind::kSkip;
            constexpr TapKind kLowerKind = kR > 0 ? KindAt(kPattern, kLower) : TapKind::kSkip;
            if constexpr (kUpperKind != TapKind::kSkip || kLowerKind != TapKind::kSkip) {
                V16 pEven, pOdd;
                LoadSplit<kExact, kC - 1>(rows.source[kR] + x, within, pEven, pOdd);
                if constexpr (kUpperKind != TapKind::kSkip) {
                    Accumulate<kUpperKind, FirstUsed(kPattern, kUpper), kExact>(taps[kUpper], pEven,
                                                                                pOdd, even0, odd0);
                }
                if constexpr (kLowerKind != TapKind::kSkip) {
                    Accumulate<kLowerKind, FirstUsed(kPattern, kLower), kExact>(taps[kLower], pEven,
                                                                                pOdd, even1, odd1);
                }
            }
        });
        StorePacked(finish(EvenSum<kExact>(even0, odd0)), finish(odd0), rows.destination[0] + x);
        StorePacked(finish(EvenSum<kExact>(even1, odd1)), finish(odd1), rows.destination[1] + x);
    };
    ForEachInteriorRowGroup<1, 2, true>(
        destination, source, band,
        [&](const RowPair<1>& rows, std::int32_t x, auto outputs, auto within) ORVANE_INLINE {
            if constexpr (decltype(outputs)::value == 2) {
                twoRows(rows, x, within);
            } else {
                oneRow(rows, x, within);
            }
        });
}

// A separable kernel whose sums are proven exact: the sum over the base row of each
// source row once, shared by the output rows of a group, then each output the sum of the
// three row sums times the rows' factors: fewer multiplies than a body per arrangement spends
// on kernels that multiply four taps or more. The exact sum of the kernel, which fits in 16 bits,
// is the same in any order, and modulo 2^16 as well: over the words and the odd bytes
// (LoadWords), the words' sum less 256 times the odd bytes' is the even bytes' sum.
// kOuterOnes: the base's and the factors' outer taps are 1 (the Gaussian's 1 2 1 by 1 2 1),
// which are added without a multiply.
template <bool kOuterOnes, class Finish>
HWY_NOINLINE void Filter3x3Separable(TBitmap32& destination, const TBitmap32& source,
                                     const plan::TSeparable3x3& kernel, const Finish finish,
                                     TBand band) {
    TapVectors<D16, 6> taps;  // the base's three taps, then the rows' factors
    for (int k = 0; k < 3; ++k) {
        taps.Set(k, kernel.base[k]);
        taps.Set(3 + k, kernel.factor[k]);
    }
    // a * taps[i] + b * taps[i + 1] + c * taps[i + 2].
    const auto weigh = [&](int i, V16 a, V16 b, V16 c) ORVANE_INLINE {
        if constexpr (kOuterOnes) return hn::Add(hn::Add(a, c), hn::Mul(b, taps[i + 1]));
        return hn::Add(hn::Add(hn::Mul(a, taps[i]), hn::Mul(b, taps[i + 1])),
                       hn::Mul(c, taps[i + 2]));
    };
    // The base row's sums over the words and the odd bytes around `centre`.
    const auto rowSum = [&]<class Within>(const TColor32* centre, Within within, V16& words,
                                          V16& odd) ORVANE_INLINE {
        V16 w0, o0, w1, o1, w2, o2;
        LoadWords(centre, w1, o1);
        LoadSides(centre, within, w0, o0, w2, o2);
        words = weigh(0, w0, w1, w2);
        odd = weigh(0, o0, o1, o2);
    };
    // The row sums above, at and below, by the rows' factors; finished and stored.
    const auto output = [&](V16 w0, V16 o0, V16 w1, V16 o1, V16 w2, V16 o2,
                            TColor32* out) ORVANE_INLINE {
        const V16 odd = weigh(3, o0, o1, o2);
        const V16 words = weigh(3, w0, w1, w2);
        StorePacked(finish(hn::Sub(words, hn::ShiftLeft<8>(odd))), finish(odd), out);
    };
    // Output rows in groups of eight, each source row's sum formed once per group and shared by
    // the outputs above, at and below it.
    const auto group = [&](const RowGroup<1, 8>& rows, const std::int32_t x, auto outputs,
                           auto within) ORVANE_INLINE {
        V16 aboveWords, aboveOdd, midWords, midOdd;
        rowSum(rows.source[0] + x, within, aboveWords, aboveOdd);
        rowSum(rows.source[1] + x, within, midWords, midOdd);
        const auto each = [&](auto k) ORVANE_INLINE {
            V16 belowWords, belowOdd;
            rowSum(rows.source[k + 2] + x, within, belowWords, belowOdd);
            output(aboveWords, aboveOdd, midWords, midOdd, belowWords, belowOdd,
                   rows.destination[k] + x);
            aboveWords = midWords;
            aboveOdd = midOdd;
            midWords = belowWords;
            midOdd = belowOdd;
        };
        ForEachOutput(outputs, each);
    };
    ForEachInteriorRowGroup<1, 8, true>(destination, source, band, group);
}

// Output rows in groups of eight, each source row's sum and centre pixels formed once, over the
// words and over the odd bytes, and shared by the outputs above, at and below it: rowSum(centre,
// within, words, odd, centreWords, centreOdd) forms a row's, weigh(above, mid, below, centre)
// an output's sum from the three rows' sums and its own centre pixels. The box and centre and
// the rows and centre bodies walk so.
template <class Finish, class RowSum, class Weigh>
HWY_INLINE void ForEachRowSumGroup(TBitmap32& destination, const TBitmap32& source, TBand band,
                                   const Finish& finish, const RowSum& rowSum, const Weigh& weigh) {
    const auto group = [&](const RowGroup<1, 8>& rows, std::int32_t x, auto outputs,
                           auto within) ORVANE_INLINE {
        // The sums of the rows above and at the output row, and the centre of the latter.
        V16 aboveWords, aboveOdd, midWords, midOdd, centreWords, centreOdd;
        rowSum(rows.source[0] + x, within, aboveWords, aboveOdd, centreWords, centreOdd);
        rowSum(rows.source[1] + x, within, midWords, midOdd, centreWords, centreOdd);
        const auto output = [&](auto k) ORVANE_INLINE {
            V16 belowWords, belowOdd, belowCentreWords, belowCentreOdd;
            rowSum(rows.source[k + 2] + x, within, belowWords, belowOdd, belowCentreWords,
                   belowCentreOdd);
            const V16 odd = weigh(aboveOdd, midOdd, belowOdd, centreOdd);
            const V16 words = weigh(aboveWords, midWords, belowWords, centreWords);
            StorePacked(finish(hn::Sub(words, hn::ShiftLeft<8>(odd))), finish(odd),
                        rows.destination[k] + x);
            aboveWords = midWords;
            aboveOdd = midOdd;
            midWords = belowWords;
            midOdd = belowOdd;
            centreWords = belowCentreWords;
            centreOdd = belowCentreOdd;
        };
        ForEachOutput(outputs, output);
    };
    ForEachInteriorRowGroup<1, 8, true>(destination, source, band, group);
}

// A box of one value around a centre of another (plan::BoxAndCentreOf): the neighbours'
// value times the box sum plus the centre's weight times the centre, each source row's
// three-pixel sum formed once for a group of eight output rows and shared by the outputs above,
// at and below it. Mean removal, 10 c less the box, takes 42 AVX2 instructions per vector
// through its arrangement's body, which spends a step per tap, and 28 through this one
// (docs/bench.md). The sums are
// regrouped and wrap modulo 2^16, where the plan proved the exact sum fits (FitsSignedWords).
template <TapKind kNeighbour, class Finish>
HWY_NOINLINE void Filter3x3BoxAndCentre(TBitmap32& destination, const TBitmap32& source,
                                        const plan::TBoxAndCentre& kernel, const Finish finish,
                                        TBand band) {
    const D16 d;
    const V16 neighbour = hn::Set(d, kernel.neighbour);
    const V16 centreWeight = hn::Set(d, kernel.centreWeight);
    // The three-pixel sums of the row around `centre`, and its centre pixels, over the words and
    // over the odd bytes.
    const auto rowSum = [](const TColor32* centre, auto within, V16& words, V16& odd,
                           V16& centreWords, V16& centreOdd) ORVANE_INLINE {
        V16 lWords, lOdd, rWords, rOdd;
        LoadWords(centre, centreWords, centreOdd);
        LoadSides(centre, within, lWords, lOdd, rWords, rOdd);
        words = hn::Add(hn::Add(lWords, rWords), centreWords);
        odd = hn::Add(hn::Add(lOdd, rOdd), centreOdd);
    };
    const auto weigh = [&](V16 box, V16 centre) ORVANE_INLINE {
        const V16 weighted = hn::Mul(centre, centreWeight);
        if constexpr (kNeighbour == TapKind::kAdd) return hn::Add(weighted, box);
        if constexpr (kNeighbour == TapKind::kSubtract) return hn::Sub(weighted, box);
        return hn::Add(weighted, hn::Mul(box, neighbour));
    };
    ForEachRowSumGroup(destination, source, band, finish, rowSum,
                       [&](V16 above, V16 mid, V16 below, V16 centre) ORVANE_INLINE {
                           return weigh(hn::Add(hn::Add(above, mid), below), centre);
                       });
}

// sum plus v times w, the weight's kind known when compiling: skipped for 0, an add or a
// subtract for 1 and -1. The first term of a sum is the product alone.
template <TapKind kKind, bool kFirst>
HWY_INLINE V16 WeighedTerm(V16 sum, V16 v, V16 w) {
    if constexpr (kKind == TapKind::kAdd) return kFirst ? v : hn::Add(sum, v);
    if constexpr (kKind == TapKind::kSubtract) return hn::Sub(sum, v);
    if constexpr (kKind == TapKind::kMultiply) {
        return kFirst ? hn::Mul(v, w) : hn::Add(sum, hn::Mul(v, w));
    }
    return sum;
}

// a w0 + b w1 + c w2 modulo 2^16, where the plan proved the exact sum fits; the weights' kinds
// (kKinds, three bits each as KindAt reads them, from bit kAt) known when compiling. The terms
// added go first and those subtracted after them: c - a is one step, where -a + c starts from 0.
template <plan::TRowsPattern kKinds, int kAt>
HWY_INLINE V16 Weighed(V16 a, V16 b, V16 c, V16 w0, V16 w1, V16 w2) {
    constexpr TapKind k0 = KindAt(kKinds, kAt);
    constexpr TapKind k1 = KindAt(kKinds, kAt + 1);
    constexpr TapKind k2 = KindAt(kKinds, kAt + 2);
    constexpr auto added = [](TapKind kind) {
        return kind == TapKind::kAdd || kind == TapKind::kMultiply ? kind : TapKind::kSkip;
    };
    constexpr auto subtracted = [](TapKind kind) {
        return kind == TapKind::kSubtract ? kind : TapKind::kSkip;
    };
    constexpr bool kBFirst = added(k0) == TapKind::kSkip;
    constexpr bool kCFirst = kBFirst && added(k1) == TapKind::kSkip;
    V16 sum = WeighedTerm<added(k0), true>(hn::Zero(D16()), a, w0);
    sum = WeighedTerm<added(k1), kBFirst>(sum, b, w1);
    sum = WeighedTerm<added(k2), kCFirst>(sum, c, w2);
    sum = WeighedTerm<subtracted(k0), false>(sum, a, w0);
    sum = WeighedTerm<subtracted(k1), false>(sum, b, w1);
    return WeighedTerm<subtracted(k2), false>(sum, c, w2);
}

// Rows in proportion less a centre weight (plan::RowsAndCentreOf): each source row's sum over
// the base formed once for a group of eight output rows and shared by the outputs above, at and
// below it; an output the three row sums by the rows' factors plus the centre weight times its
// own pixel. The compass kernel -1 1 1 down each row with -2 at the centre: two steps a source
// row and three adds and a multiply an output, on the words and on the odd bytes each, where its
// arrangement's body spends nine taps on each output. The sums are regrouped and wrap modulo 2^16,
// where the plan proved the exact sum fits (FitsSignedWords); the kinds of the weights (kPattern,
// plan::RowsPatternOf) are compiled in.
template <plan::TRowsPattern kPattern, class Finish>
HWY_NOINLINE void Filter3x3RowsAndCentre(TBitmap32& destination, const TBitmap32& source,
                                         const plan::TRowsAndCentre& kernel, const Finish finish,
                                         TBand band) {
    TapVectors<D16, 7> weights;  // the base's three, the factors' three, the centre's
    for (int k = 0; k < 3; ++k) {
        weights.Set(k, kernel.base[static_cast<std::size_t>(k)]);
        weights.Set(3 + k, kernel.factor[static_cast<std::size_t>(k)]);
    }
    weights.Set(6, kernel.centre);
    // The base's sum of the row around `centre`, and its centre pixels, over the words and over
    // the odd bytes. A side no weight takes is never loaded.
    const auto rowSum = [&](const TColor32* centre, auto within, V16& words, V16& odd,
                            V16& centreWords, V16& centreOdd) ORVANE_INLINE {
        V16 lWords, lOdd, rWords, rOdd;
        LoadWords(centre, centreWords, centreOdd);
        LoadSides(centre, within, lWords, lOdd, rWords, rOdd);
        words =
            Weighed<kPattern, 0>(lWords, centreWords, rWords, weights[0], weights[1], weights[2]);
        odd = Weighed<kPattern, 0>(lOdd, centreOdd, rOdd, weights[0], weights[1], weights[2]);
    };
    const auto weigh = [&](V16 above, V16 mid, V16 below, V16 centre) ORVANE_INLINE {
        const V16 rows =
            Weighed<kPattern, 3>(above, mid, below, weights[3], weights[4], weights[5]);
        constexpr TapKind kCentre = KindAt(kPattern, 6);
        if constexpr (kCentre == TapKind::kAdd) return hn::Add(rows, centre);
        if constexpr (kCentre == TapKind::kSubtract) return hn::Sub(rows, centre);
        if constexpr (kCentre == TapKind::kMultiply)
            return hn::Add(rows, hn::Mul(centre, weights[6]));
        return rows;
    };
    ForEachRowSumGroup(destination, source, band, finish, rowSum, weigh);
}

// The bodies a width compiles per catalogue rows pattern, indexed as kCatalogueRowsPatterns.
template <class Finish, std::size_t... kI>
void FilterRowsPattern(std::size_t index, TBitmap32& destination, const TBitmap32& source,
                       const TConvolutionKernel3x3& kernel, const Finish& finish, TBand band,
                       std::index_sequence<kI...>) {
    if constexpr (kBodies.arrangements) {
        using Body =
            void (*)(TBitmap32&, const TBitmap32&, const plan::TRowsAndCentre&, Finish, TBand);
        static constexpr Body kBodiesByPattern[] = {
            &Filter3x3RowsAndCentre<plan::kCatalogueRowsPatterns[kI], Finish>...};
        kBodiesByPattern[index](destination, source, plan::RowsAndCentreOf(kernel.taps), finish,
                                band);
    }
}

// Whether any of kernel row r's taps is other than 0.
constexpr bool RowUsed(TArrangement pattern, int r) {
    return KindAt(pattern, 3 * r) != TapKind::kSkip ||
           KindAt(pattern, 3 * r + 1) != TapKind::kSkip ||
           KindAt(pattern, 3 * r + 2) != TapKind::kSkip;
}

// a + b, or one of them where the other's kernel row is all 0 (used: whether each is).
template <bool kUsedA, bool kUsedB>
HWY_INLINE V16 AddUsed(V16 a, V16 b) {
    if constexpr (kUsedA && kUsedB) return hn::Add(a, b);
    if constexpr (kUsedA) return a;
    return b;
}

// The exact sums of a catalogue arrangement (the kernels no other body takes), output rows in
// groups of eight: each source row's sums over the kernel's three rows formed once, a step per
// tap other than 0, and output k the sum of source row k's over the kernel's first row, row
// k + 1's over its second and row k + 2's over its third. The two partial sums carried down
// hold the last rows' (pending: rows k and k + 1's for output k; started: row k + 1's first for
// output k + 1). Walked in pairs of output rows instead, as the body for any kernel walks, every
// source row loaded and split twice, the diagonal compass kernels and K42 took 1.9-2.3 times
// the copy on the photograph at AVX-512; in groups of eight, 0.59-0.63 of that time (4 paired
// rounds, docs/bench.md). The sums are regrouped and wrap modulo 2^16, where the plan proved the
// exact sum fits (FitsSignedWords).
template <TArrangement kPattern, class Finish>
HWY_NOINLINE void Filter3x3Arranged(TBitmap32& destination, const TBitmap32& source,
                                    const TConvolutionKernel3x3& kernel, const Finish finish,
                                    TBand band) {
    TapVectors<D16, 9> taps;
    for (int i = 0; i < 9; ++i) taps.Set(i, lane::Low16(kernel.taps[i]));
    constexpr bool kUsed0 = RowUsed(kPattern, 0);
    constexpr bool kUsed1 = RowUsed(kPattern, 1);
    constexpr bool kUsed2 = RowUsed(kPattern, 2);
    constexpr bool kUsedAbove = kUsed0 || kUsed1;  // the pending sum holds a row's
    // The source row's sum over kernel row kRow, over the words or the odd bytes.
    const auto rowSum = [&](auto row, V16 l, V16 c, V16 r) ORVANE_INLINE {
        constexpr int kRow = decltype(row)::value;
        return Weighed<kPattern, 3 * kRow>(l, c, r, taps[3 * kRow], taps[3 * kRow + 1],
                                           taps[3 * kRow + 2]);
    };
    const std::integral_constant<int, 0> first;
    const std::integral_constant<int, 1> second;
    const std::integral_constant<int, 2> third;
    const auto group = [&](const RowGroup<1, 8>& rows, std::int32_t x, auto outputs,
                           auto within) ORVANE_INLINE {
        V16 cWords, cOdd, lWords, lOdd, rWords, rOdd;
        const auto load = [&](int r) ORVANE_INLINE {
            LoadWords(rows.source[r] + x, cWords, cOdd);
            LoadSides(rows.source[r] + x, within, lWords, lOdd, rWords, rOdd);
        };
        load(0);
        V16 startedWords = rowSum(first, lWords, cWords, rWords);
        V16 startedOdd = rowSum(first, lOdd, cOdd, rOdd);
        load(1);
        V16 pendingWords =
            AddUsed<kUsed0, kUsed1>(startedWords, rowSum(second, lWords, cWords, rWords));
        V16 pendingOdd = AddUsed<kUsed0, kUsed1>(startedOdd, rowSum(second, lOdd, cOdd, rOdd));
        startedWords = rowSum(first, lWords, cWords, rWords);
        startedOdd = rowSum(first, lOdd, cOdd, rOdd);
        const auto output = [&](auto k) ORVANE_INLINE {
            load(k + 2);
            const V16 words =
                AddUsed<kUsedAbove, kUsed2>(pendingWords, rowSum(third, lWords, cWords, rWords));
            const V16 odd =
                AddUsed<kUsedAbove, kUsed2>(pendingOdd, rowSum(third, lOdd, cOdd, rOdd));
            StorePacked(finish(hn::Sub(words, hn::ShiftLeft<8>(odd))), finish(odd),
                        rows.destination[k] + x);
            pendingWords =
                AddUsed<kUsed0, kUsed1>(startedWords, rowSum(second, lWords, cWords, rWords));
            pendingOdd = AddUsed<kUsed0, kUsed1>(startedOdd, rowSum(second, lOdd, cOdd, rOdd));
            startedWords = rowSum(first, lWords, cWords, rWords);
            startedOdd = rowSum(first, lOdd, cOdd, rOdd);
        };
        ForEachOutput(outputs, output);
    };
    ForEachInteriorRowGroup<1, 8, true>(destination, source, band, group);
}

// The bodies a width compiles per catalogue arrangement, indexed as kCatalogueArrangements.
template <class Finish, std::size_t... kI>
void FilterArrangement(std::size_t index, TBitmap32& destination, const TBitmap32& source,
                       const TConvolutionKernel3x3& kernel, const Finish& finish, TBand band,
                       std::index_sequence<kI...>) {
    if constexpr (kBodies.arrangements) {
        using Body =
            void (*)(TBitmap32&, const TBitmap32&, const TConvolutionKernel3x3&, Finish, TBand);
        static constexpr Body kArranged[] = {
            &Filter3x3Arranged<plan::kCatalogueArrangements[kI], Finish>...};
        kArranged[index](destination, source, kernel, finish, band);
    }
}

// f(std::integral_constant<TapKind, kind>()) for the neighbours' kind the plan chose: add,
// subtract or multiply.
template <class F>
void WithNeighbourKind(std::int8_t kind, const F& f) {
    switch (static_cast<TapKind>(kind)) {
        case TapKind::kAdd:
            return f(std::integral_constant<TapKind, TapKind::kAdd>());
        case TapKind::kSubtract:
            return f(std::integral_constant<TapKind, TapKind::kSubtract>());
        default:
            return f(std::integral_constant<TapKind, TapKind::kMultiply>());
    }
}

// kByteDifference: each channel of the pixel under the tap of 1 less that under the tap of -1,
// saturating at 0, a vector of bytes at a time (plan::ByteDifferenceOf proves it the lanes' sum
// limited to 0..255; the lane emulation is its twin). After the first vector the stores start on
// vectors of memory.
void ByteDifferenceBand(TBitmap32& destination, const TBitmap32& source,
                        const plan::TByteDifference& taps, TBand band) {
    const DU8 d;
    const std::int32_t step = PixelsPerVector();
    const std::int32_t interior = source.Width() - 2;
    const auto bytes = [](const TColor32* p) { return reinterpret_cast<const std::uint8_t*>(p); };
    for (std::int32_t y = band.y0; y < band.y1; ++y) {
        // Once per row: stores through the destination's bytes may alias the bitmap's fields.
        const std::uint8_t* plus =
            bytes(source.PixelPointer(1 + taps.plusColumn, y + taps.plusRow));
        const std::uint8_t* minus =
            bytes(source.PixelPointer(1 + taps.minusColumn, y + taps.minusRow));
        TColor32* out = destination.PixelPointer(1, y);
        ForEachAlignedVectorIn(
            interior, step, AlignedAfterFirst(out, step), [&](std::int32_t i) ORVANE_INLINE {
                const std::size_t at = std::size_t{4} * static_cast<std::size_t>(i);
                const auto difference =
                    hn::SaturatedSub(hn::LoadU(d, plus + at), hn::LoadU(d, minus + at));
                hn::StoreU(difference, d, reinterpret_cast<std::uint8_t*>(out + i));
            });
    }
}

// The sums of the plan's route over the band, then `finish`.
template <class Finish>
void Filter3x3Sums(const plan::TPlan& plan, TBitmap32& destination, const TBitmap32& source,
                   const TConvolutionKernel3x3& kernel, const Finish& finish, TBand band) {
    using plan::TRoute;
    switch (plan.route) {
        case TRoute::kBlur121:
            return GaussianBlurBand(destination, source, band);
        case TRoute::kByteDifference:
            return ByteDifferenceBand(destination, source, plan::ByteDifferenceOf(kernel.taps),
                                      band);
        case TRoute::kBoxAndCentre: {
            const plan::TBoxAndCentre box = plan::BoxAndCentreOf(kernel.taps);
            return WithNeighbourKind(plan.shape, [&](auto kind) {
                Filter3x3BoxAndCentre<decltype(kind)::value>(destination, source, box, finish,
                                                             band);
            });
        }
        case TRoute::kCrossAndCentre: {
            const plan::TCrossAndCentre cross = plan::CrossAndCentreOf(kernel.taps);
            return WithNeighbourKind(plan.shape, [&](auto kind) {
                FilterCross<decltype(kind)::value>(destination, source, cross, finish, band);
            });
        }
        case TRoute::kSeparable: {
            const plan::TSeparable3x3 separable = plan::Separable3x3Of(kernel.taps);
            if (plan.outerOnes) {
                return Filter3x3Separable<true>(destination, source, separable, finish, band);
            }
            return Filter3x3Separable<false>(destination, source, separable, finish, band);
        }
        case TRoute::kRowsAndCentre:
            return FilterRowsPattern(
                static_cast<std::size_t>(plan.shape), destination, source, kernel, finish, band,
                std::make_index_sequence<plan::kCatalogueRowsPatterns.size()>());
        case TRoute::kArrangement:
            return FilterArrangement(
                static_cast<std::size_t>(plan.shape), destination, source, kernel, finish, band,
                std::make_index_sequence<plan::kCatalogueArrangements.size()>());
        case TRoute::kEveryTapExact:
            return Filter3x3<plan::kEveryTapMultiplied, true>(destination, source, kernel, finish,
                                                              band);
        default:
            break;
    }
    Filter3x3<plan::kEveryTapMultiplied, false>(destination, source, kernel, finish, band);
}

// The interior rows of the band copied: rows lie one after another, so the interior and the
// border pixels between its rows are one run of memory, copied at once. The border pixels it
// covers already hold the source's.
void CopyInterior(TBitmap32& destination, const TBitmap32& source, TBand band) {
    const std::size_t count = std::size_t{1} * static_cast<std::size_t>(band.y1 - band.y0) *
                                  static_cast<std::size_t>(source.Width()) -
                              2;
    std::copy_n(source.PixelPointer(1, band.y0), count, destination.PixelPointer(1, band.y0));
}

// The unit form's finish, and the plain forms' where shift and bias are 0: the sums as they are.
// One type for both, so each body is compiled once for them.
struct AsIs {
    HWY_INLINE V16 operator()(V16 sum) const { return sum; }
};

void Convolve3x3UnitLanes(TBitmap32& destination, const TBitmap32& source,
                          const TConvolutionKernel3x3& kernel, std::int32_t) {
    const plan::TPlan plan = plan::PlanPacked3x3(kernel.taps, false, 0, 0, kBodies);
    FilterFramed<1>(destination, source, true, [&](TBand band) {
        if (plan.route == plan::TRoute::kCopy) return CopyInterior(destination, source, band);
        Filter3x3Sums(plan, destination, source, kernel, AsIs(), band);
    });
}

// The shift form's finish: the logical shift, then the bias's low 16 bits added with
// saturation. Scalars held by value: each body keeps its own copy of the finish, which the
// stores to the destination's bytes cannot alias, so its loop does not read it again per vector.
// (Sizeless vectors could not be members.)
struct ShiftFinish {
    LogicalShift shiftRight;
    std::int16_t add;
    explicit ShiftFinish(const plan::TFinish& finish)
        : shiftRight(finish.shift), add(lane::Low16(finish.bias)) {}
    HWY_INLINE V16 operator()(V16 acc) const {
        return hn::SaturatedAdd(shiftRight(acc), hn::Set(D16(), add));
    }
};

void Convolve3x3ShiftLanes(TBitmap32& destination, const TBitmap32& source,
                           const TConvolutionKernel3x3& kernel, std::int32_t, std::int32_t shift,
                           std::int32_t bias) {
    const plan::TPlan plan = plan::PlanPacked3x3(kernel.taps, true, shift, bias, kBodies);
    const ShiftFinish finish(plan.finish);
    FilterFramed<1>(destination, source, true, [&](TBand band) {
        Filter3x3Sums(plan, destination, source, kernel, finish, band);
    });
}

// The plain forms' routes that run the packed shift form's bodies (the plan proves their lanes
// hold the plain result).
struct PackedSums3x3 {
    static void Filter(const plan::TPlan& plan, TBitmap32& destination, const TBitmap32& source,
                       const std::int32_t* taps, TBand band) {
        TConvolutionKernel3x3 kernel{};
        std::copy_n(taps, kernel.taps.size(), kernel.taps.begin());
        // A shift of 0 and a bias of 0 (the unit form's sums) leave the lanes as they are: the
        // packed unit form's finish, without the shift, its test for counts of 16 and more and
        // the add on both halves (plain HP1, AVX2: 31.3 to 23.0 instructions per 8 px through
        // the cross body).
        if (plan::LeavesSumsAsIs(plan.finish)) {
            return Filter3x3Sums(plan, destination, source, kernel, AsIs(), band);
        }
        Filter3x3Sums(plan, destination, source, kernel, ShiftFinish(plan.finish), band);
    }
};

// This width's bodies in the family's slots, each behind the guard.
void Convolve3x3Lanes(TFormKind kind, TVariantTable& table) {
    using Kernel = TConvolutionKernel3x3;
    if (kind == TFormKind::kPacked) {
        table.Convolve3x3UnitProc =
            Guarded<&Convolve3x3UnitLanes, &Convolve3x3UnitLaneEmulation, &TooNarrow<1>>;
        table.Convolve3x3ShiftProc =
            Guarded<&Convolve3x3ShiftLanes, &Convolve3x3ShiftLaneEmulation, &TooNarrow<1>>;
    } else {
        table.Convolve3x3UnitProc =
            Guarded<&PlainUnit<Kernel, PackedSums3x3>, &Convolve3x3UnitPlain, &TooNarrow<1>>;
        table.Convolve3x3ShiftProc =
            Guarded<&PlainShift<Kernel, PackedSums3x3>, &Convolve3x3ShiftPlain, &TooNarrow<1>>;
    }
    table.Convolve3x3DivideProc = Guarded<&PlainDivide<&Convolve3x3Divide, Kernel, PackedSums3x3>,
                                          &Convolve3x3Divide, &TooNarrow<1>>;
}

#else
// Highway's one-lane target and its emulation add nothing: the routines without vectors stay.
void Convolve3x3Lanes(TFormKind, TVariantTable&) {}
#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvane {

HWY_EXPORT(Convolve3x3Lanes);

void FillConvolve3x3(TTarget target, TVariantTable& table) {
    if (target.kind == TFormKind::kPacked) {
        table.Convolve3x3UnitProc = Guarded<&Convolve3x3UnitLaneEmulation>;
        table.Convolve3x3ShiftProc = Guarded<&Convolve3x3ShiftLaneEmulation>;
    } else {
        table.Convolve3x3UnitProc = Guarded<&Convolve3x3UnitPlain>;
        table.Convolve3x3ShiftProc = Guarded<&Convolve3x3ShiftPlain>;
    }
    table.Convolve3x3DivideProc = Guarded<&Convolve3x3Divide>;
    FillWidth(HWY_DISPATCH_TABLE(Convolve3x3Lanes), target, table);
}

}  // namespace orvane
#endif
