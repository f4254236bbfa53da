// The 3x3 family's vector bodies, once per width, and the fill of its slots. Packed lanes:
// Convolve3x3UnitMMX and Convolve3x3ShiftMMX, references the LaneEmulation pair; plain:
// PlainLanes-inl.h, references Convolve3x3UnitPlain, Convolve3x3ShiftPlain, Convolve3x3Divide.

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
#include "convolution/lanes/Lanes-inl.h"
#include "convolution/lanes/PlainLanes-inl.h"
#include "convolution/plan/SeparableRows.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

#if ORVANE_LANE_BODIES

// The kinds of the nine taps (TapKind, three bits each, tap 0 lowest). The body is compiled
// once per pattern, so its loop holds no tap-kind branch: a skipped tap costs nothing, a tap of
// 1 or -1 one saturating add or subtract per half, any other tap a multiply and an add. On the
// exact road the most frequent value other than 0, 1 and -1, where two taps or more have it, is
// shared: those taps cost an add each and one multiply in all.
using TKindPattern = std::uint32_t;

constexpr TapKind KindOfTap(std::int32_t tap) {
    const std::int16_t low = lane::Low16(tap);
    return low == 0    ? TapKind::kSkip
           : low == 1  ? TapKind::kAdd
           : low == -1 ? TapKind::kSubtract
                       : TapKind::kMultiply;
}

// The value the pattern's shared taps have: the most frequent multiplied one (the first of
// equals), or 0 where no two multiplied taps agree.
constexpr std::int16_t SharedValue(const std::array<std::int32_t, 9>& taps) {
    std::int16_t value = 0;
    int most = 1;
    for (const std::int32_t tap : taps) {
        if (KindOfTap(tap) != TapKind::kMultiply) continue;
        const auto count = std::count_if(taps.begin(), taps.end(), [&](std::int32_t other) {
            return lane::Low16(other) == lane::Low16(tap);
        });
        if (count > most) {
            most = static_cast<int>(count);
            value = lane::Low16(tap);
        }
    }
    return value;
}

constexpr TKindPattern PatternOf(const std::array<std::int32_t, 9>& taps) {
    const std::int16_t shared = SharedValue(taps);
    TKindPattern pattern = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        const TapKind kind =
            shared != 0 && lane::Low16(taps[i]) == shared ? TapKind::kShared : KindOfTap(taps[i]);
        pattern |= static_cast<TKindPattern>(kind) << (3 * i);
    }
    return pattern;
}

constexpr TapKind KindAt(TKindPattern pattern, int tap) {
    return static_cast<TapKind>((pattern >> (3 * tap)) & 7);
}

// Every tap multiplied is the lane arithmetic itself, so this body serves any kernel; a product
// by 0, 1 or -1 adds exactly what the shortcuts add.
constexpr TKindPattern kEveryTapMultiplied = [] {
    TKindPattern pattern = 0;
    for (int i = 0; i < 9; ++i) pattern |= static_cast<TKindPattern>(TapKind::kMultiply) << (3 * i);
    return pattern;
}();
static_assert(KindAt(kEveryTapMultiplied, 8) == TapKind::kMultiply);

// The one kernel that leaves every pixel as it is: the unit form copies (0 +sat 1 * p is p).
constexpr bool IsIdentity(const std::array<std::int32_t, 9>& taps) {
    for (int i = 0; i < 9; ++i) {
        if (lane::Low16(taps[i]) != (i == 4 ? 1 : 0)) return false;
    }
    return true;
}

// The patterns of the catalogue's kernels, each once: these get bodies of their own.
constexpr std::size_t CountCataloguePatterns() {
    std::size_t count = 0;
    for (std::size_t i = 0; i < Filters3x3.size(); ++i) {
        bool seen = false;
        for (std::size_t j = 0; j < i; ++j) {
            seen = seen || PatternOf(Filters3x3[j].taps) == PatternOf(Filters3x3[i].taps);
        }
        if (!seen) ++count;
    }
    return count;
}

constexpr auto kCataloguePatterns = [] {
    std::array<TKindPattern, CountCataloguePatterns()> patterns{};
    std::size_t count = 0;
    for (const TConvolutionKernel3x3& kernel : Filters3x3) {
        const TKindPattern pattern = PatternOf(kernel.taps);
        bool seen = false;
        for (std::size_t j = 0; j < count; ++j) seen = seen || patterns[j] == pattern;
        if (!seen) patterns[count++] = pattern;
    }
    return patterns;
}();

// Whether, for byte inputs, no lane step of the kernel can leave the exact integer sum. The lane
// multiplies p by t, the tap's low 16 bits, and adds with saturation in tap order. For p in
// 0..255 the product lies in [min(0, 255 t), max(0, 255 t)]; the sum of the first k products
// in the sum of those intervals. When every product interval and every partial-sum interval
// lies in -32768..32767, no multiply wraps and no add saturates: each lane holds exactly
// sum(t_i p_i), which any order of adds gives, and so does arithmetic modulo 2^16 as long as
// the final value is read as a signed 16-bit number.
constexpr bool SumsStayExact(const std::array<std::int32_t, 9>& taps) {
    std::int32_t low = 0;
    std::int32_t high = 0;
    for (const std::int32_t tap : taps) {
        const std::int32_t product = 255 * lane::Low16(tap);  // the bound away from 0
        if (product < INT16_MIN || product > INT16_MAX) return false;
        low += std::min(product, 0);
        high += std::max(product, 0);
        if (low < INT16_MIN || high > INT16_MAX) return false;
    }
    return true;
}

// acc +sat (p * tap) on both halves, the tap's kind known when compiling; with kWrap, + modulo
// 2^16 instead (only where SumsStayExact holds). The first tap of a sum that starts at 0 is the
// product alone: 0 +sat p is p.
// A shared tap adds its pixels to the shared taps' sum instead, sharedEven and sharedOdd.
template <TapKind kKind, bool kFirst, bool kWrap>
HWY_INLINE void Accumulate(V16 tap, V16 pEven, V16 pOdd, V16& even, V16& odd, V16& sharedEven,
                           V16& sharedOdd) {
    const auto add = [](V16 a, V16 b) { return kWrap ? hn::Add(a, b) : hn::SaturatedAdd(a, b); };
    const auto sub = [](V16 a, V16 b) { return kWrap ? hn::Sub(a, b) : hn::SaturatedSub(a, b); };
    if constexpr (kKind == TapKind::kShared) {
        static_assert(kWrap, "shared taps only where the sums stay exact");
        sharedEven = kFirst ? pEven : add(sharedEven, pEven);
        sharedOdd = kFirst ? pOdd : add(sharedOdd, pOdd);
    } else if constexpr (kKind == TapKind::kAdd) {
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

// Both halves as loaded for the road taken.
template <bool kExact>
HWY_INLINE void Load(const TColor32* pixels, V16& even, V16& odd) {
    if constexpr (kExact) {
        LoadWords(pixels, even, odd);
    } else {
        LoadPixels(pixels, even, odd);
    }
}

// The even sum from the sum over words (exact road); nothing on the tap-order road.
template <bool kExact>
HWY_INLINE V16 EvenSum(V16 even, V16 odd) {
    return kExact ? hn::Sub(even, hn::ShiftLeft<8>(odd)) : even;
}

// Whether a tap of this kind feeds the shared taps' sum (`shared`) or the other: the shared
// taps' pixels are added in a sum of their own, which joins the other multiplied once.
constexpr bool Feeds(TapKind kind, bool shared) {
    return shared ? kind == TapKind::kShared : kind != TapKind::kSkip && kind != TapKind::kShared;
}

// Whether tap is the first of the pattern to feed its sum (the shared one or the other).
constexpr bool FirstUsed(TKindPattern pattern, int tap) {
    const bool shared = KindAt(pattern, tap) == TapKind::kShared;
    for (int i = 0; i < tap; ++i) {
        if (Feeds(KindAt(pattern, i), shared)) return false;
    }
    return KindAt(pattern, tap) != TapKind::kSkip;
}

// The first tap of the pattern with kind `kind`, or 9.
constexpr int FirstOfKind(TKindPattern pattern, TapKind kind) {
    int tap = 0;
    while (tap < 9 && KindAt(pattern, tap) != kind) ++tap;
    return tap;
}

// Whether any tap feeds the sum other than the shared one.
constexpr bool HasUnshared(TKindPattern pattern) {
    for (int i = 0; i < 9; ++i) {
        if (Feeds(KindAt(pattern, i), false)) return true;
    }
    return false;
}

// The shared taps' sum times their value, added to the other taps' sum (modulo 2^16: the road
// is exact), where the pattern has shared taps.
template <TKindPattern kPattern>
HWY_INLINE void JoinShared(V16 tap, V16 sharedEven, V16 sharedOdd, V16& even, V16& odd) {
    if constexpr (FirstOfKind(kPattern, TapKind::kShared) < 9) {
        if constexpr (HasUnshared(kPattern)) {
            even = hn::Add(even, hn::Mul(sharedEven, tap));
            odd = hn::Add(odd, hn::Mul(sharedOdd, tap));
        } else {
            even = hn::Mul(sharedEven, tap);
            odd = hn::Mul(sharedOdd, tap);
        }
    }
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
template <TKindPattern kPattern, bool kExact, class Finish>
HWY_NOINLINE void Filter3x3(TBitmap32& destination, const TBitmap32& source,
                            const TConvolutionKernel3x3& kernel, const Finish finish) {
    const D16 d;
    TapVectors<D16, 9> taps;
    for (int i = 0; i < 9; ++i) taps.Set(i, lane::Low16(kernel.taps[i]));
    constexpr int kSharedTap = FirstOfKind(kPattern, TapKind::kShared) % 9;  // any tap if none
    // Inlined at each use: called, the tap vectors and the row pointers go through memory.
    const auto oneRow = [&](const RowPair<1>& rows, std::int32_t x) __attribute__((always_inline)) {
        V16 even = hn::Zero(d);
        V16 odd = hn::Zero(d);
        V16 sharedEven = hn::Zero(d);
        V16 sharedOdd = hn::Zero(d);
        ForEachIndex(std::make_integer_sequence<int, 9>(), [&](auto i) {
            constexpr int kTap = decltype(i)::value;
            constexpr TapKind kKind = KindAt(kPattern, kTap);
            if constexpr (kKind != TapKind::kSkip) {
                V16 pEven, pOdd;
                Load<kExact>(rows.source[kTap / 3] + x - 1 + kTap % 3, pEven, pOdd);
                Accumulate<kKind, FirstUsed(kPattern, kTap), kExact>(taps[kTap], pEven, pOdd, even,
                                                                     odd, sharedEven, sharedOdd);
            }
        });
        JoinShared<kPattern>(taps[kSharedTap], sharedEven, sharedOdd, even, odd);
        StorePacked(finish(EvenSum<kExact>(even, odd)), finish(odd), rows.destination[0] + x);
    };
    const auto twoRows = [&](const RowPair<1>& rows, std::int32_t x)
        __attribute__((always_inline)) {
        V16 even0 = hn::Zero(d);
        V16 odd0 = hn::Zero(d);
        V16 even1 = hn::Zero(d);
        V16 odd1 = hn::Zero(d);
        V16 sharedEven0 = hn::Zero(d);
        V16 sharedOdd0 = hn::Zero(d);
        V16 sharedEven1 = hn::Zero(d);
        V16 sharedOdd1 = hn::Zero(d);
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
                Load<kExact>(rows.source[kR] + x - 1 + kC, pEven, pOdd);
                if constexpr (kUpperKind != TapKind::kSkip) {
                    Accumulate<kUpperKind, FirstUsed(kPattern, kUpper), kExact>(
                        taps[kUpper], pEven, pOdd, even0, odd0, sharedEven0, sharedOdd0);
                }
                if constexpr (kLowerKind != TapKind::kSkip) {
                    Accumulate<kLowerKind, FirstUsed(kPattern, kLower), kExact>(
                        taps[kLower], pEven, pOdd, even1, odd1, sharedEven1, sharedOdd1);
                }
            }
        });
        JoinShared<kPattern>(taps[kSharedTap], sharedEven0, sharedOdd0, even0, odd0);
        JoinShared<kPattern>(taps[kSharedTap], sharedEven1, sharedOdd1, even1, odd1);
        StorePacked(finish(EvenSum<kExact>(even0, odd0)), finish(odd0), rows.destination[0] + x);
        StorePacked(finish(EvenSum<kExact>(even1, odd1)), finish(odd1), rows.destination[1] + x);
    };
    ForEachInteriorRowPair<1>(
        destination, source,
        [&](const RowPair<1>& rows, std::int32_t x, auto pair) __attribute__((always_inline)) {
            if constexpr (decltype(pair)::value) {
                twoRows(rows, x);
            } else {
                oneRow(rows, x);
            }
        });
}

// The body of the kernel's pattern, on the exact road, when the catalogue has the pattern and
// SumsStayExact proves the road gives the lane result; else every tap multiplied in tap order
// with saturation, which is the lane arithmetic as written and serves any kernel.
template <class Finish, std::size_t... kI>
void Filter3x3ByPattern(TBitmap32& destination, const TBitmap32& source,
                        const TConvolutionKernel3x3& kernel, const Finish& finish,
                        std::index_sequence<kI...>) {
    const TKindPattern pattern = PatternOf(kernel.taps);
    const bool specialised =
        SumsStayExact(kernel.taps) &&
        ((pattern == kCataloguePatterns[kI] &&
          (Filter3x3<kCataloguePatterns[kI], true>(destination, source, kernel, finish), true)) ||
         ...);
    if (!specialised) Filter3x3<kEveryTapMultiplied, false>(destination, source, kernel, finish);
}

// A body per arrangement on the widths most processors run; elsewhere the every-tap-multiplied
// body on either road. Each arrangement is one more body per width and per form, and with the
// sanitizers on, compiling them for every width took this file several minutes; sanitizer and
// fuzzer builds define ORVANE_ONE_3X3_BODY (convolution/CMakeLists.txt) and keep to one body.
#if (HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL || HWY_TARGET == HWY_AVX2) && \
    !defined(ORVANE_ONE_3X3_BODY)
constexpr bool kBodyPerArrangement = true;
#else
constexpr bool kBodyPerArrangement = false;
#endif

// Rows that are whole multiples of one base row: factor[r] times `base` is row r.
struct TSeparable3x3 {
    bool separable = false;
    std::array<std::int16_t, 3> base{};
    std::array<std::int16_t, 3> factor{};
};

// The rows as multiples of a base row (SeparableRowsOf) on the taps' low 16 bits, as the lanes
// use them.
TSeparable3x3 SeparableOf(const std::array<std::int32_t, 9>& taps) {
    const auto rows = SeparableRowsOf<3, 3>(
        [&](int r, int c) { return lane::Low16(taps[static_cast<std::size_t>(3 * r + c)]); });
    TSeparable3x3 result;
    result.separable = rows.separable;
    for (std::size_t k = 0; k < 3; ++k) {
        result.base[k] = static_cast<std::int16_t>(rows.base[k]);
        result.factor[k] = static_cast<std::int16_t>(rows.factor[k]);
    }
    return result;
}

// How many taps a body per arrangement multiplies: those other than 0, 1 and -1.
constexpr int Multiplies(const std::array<std::int32_t, 9>& taps) {
    int count = 0;
    for (const std::int32_t tap : taps) count += KindOfTap(tap) == TapKind::kMultiply;
    return count;
}

// A separable kernel whose sums stay exact (SumsStayExact): the sum over the base row of each
// source row once, shared by the two output rows of a pair, then each output the sum of the
// three row sums times the rows' factors. Twelve multiplies per pair of output vectors and
// half: fewer than a body per arrangement spends on kernels that multiply four taps or more
// (the Gaussian: 66 AVX2 instructions per vector there, 51 here); kernels of 0, 1 and -1 add
// and subtract for less. The exact sum of the kernel, which fits in 16 bits,
// is the same in any order, and modulo 2^16 as well: over the words and the odd bytes
// (LoadWords), the words' sum less 256 times the odd bytes' is the even bytes' sum.
// kOuterOnes: the base's and the factors' outer taps are 1 (the Gaussian's 1 2 1 by 1 2 1),
// which are added without a multiply.
template <bool kOuterOnes, class Finish>
HWY_NOINLINE void Filter3x3Separable(TBitmap32& destination, const TBitmap32& source,
                                     const TSeparable3x3& kernel, const Finish finish) {
    TapVectors<D16, 6> taps;  // the base's three taps, then the rows' factors
    for (int k = 0; k < 3; ++k) {
        taps.Set(k, kernel.base[k]);
        taps.Set(3 + k, kernel.factor[k]);
    }
    // a * taps[i] + b * taps[i + 1] + c * taps[i + 2].
    const auto weigh = [&](int i, V16 a, V16 b, V16 c) __attribute__((always_inline)) {
        if constexpr (kOuterOnes) return hn::Add(hn::Add(a, c), hn::Mul(b, taps[i + 1]));
        return hn::Add(hn::Add(hn::Mul(a, taps[i]), hn::Mul(b, taps[i + 1])),
                       hn::Mul(c, taps[i + 2]));
    };
    // The base row's sums over the words and the odd bytes from `left` on.
    const auto rowSum = [&](const TColor32* left, V16& words, V16& odd)
        __attribute__((always_inline)) {
        V16 w0, o0, w1, o1, w2, o2;
        LoadWords(left, w0, o0);
        LoadWords(left + 1, w1, o1);
        LoadWords(left + 2, w2, o2);
        words = weigh(0, w0, w1, w2);
        odd = weigh(0, o0, o1, o2);
    };
    // The row sums above, at and below, by the rows' factors; finished and stored.
    const auto output = [&](V16 w0, V16 o0, V16 w1, V16 o1, V16 w2, V16 o2, TColor32 * out)
        __attribute__((always_inline)) {
        const V16 odd = weigh(3, o0, o1, o2);
        const V16 words = weigh(3, w0, w1, w2);
        StorePacked(finish(hn::Sub(words, hn::ShiftLeft<8>(odd))), finish(odd), out);
    };
    ForEachInteriorRowPair<1>(
        destination, source,
        [&](const RowPair<1>& rows, std::int32_t x, auto pair) __attribute__((always_inline)) {
            constexpr bool kPair = decltype(pair)::value;
            V16 w0, o0, w1, o1, w2, o2, w3, o3;
            rowSum(rows.source[0] + x - 1, w0, o0);
            rowSum(rows.source[1] + x - 1, w1, o1);
            rowSum(rows.source[2] + x - 1, w2, o2);
            if constexpr (kPair) rowSum(rows.source[3] + x - 1, w3, o3);
            output(w0, o0, w1, o1, w2, o2, rows.destination[0] + x);
            if constexpr (kPair) output(w1, o1, w2, o2, w3, o3, rows.destination[1] + x);
        });
}

template <class Finish>
void Filter3x3(TBitmap32& destination, const TBitmap32& source, const TConvolutionKernel3x3& kernel,
               const Finish& finish) {
    if (const TSeparable3x3 separable = SeparableOf(kernel.taps);
        separable.separable && SumsStayExact(kernel.taps) && Multiplies(kernel.taps) >= 4) {
        if (separable.base[0] == 1 && separable.base[2] == 1 && separable.factor[0] == 1 &&
            separable.factor[2] == 1) {
            Filter3x3Separable<true>(destination, source, separable, finish);
        } else {
            Filter3x3Separable<false>(destination, source, separable, finish);
        }
    } else if constexpr (kBodyPerArrangement) {
        Filter3x3ByPattern(destination, source, kernel, finish,
                           std::make_index_sequence<kCataloguePatterns.size()>());
    } else if (SumsStayExact(kernel.taps)) {
        Filter3x3<kEveryTapMultiplied, true>(destination, source, kernel, finish);
    } else {
        Filter3x3<kEveryTapMultiplied, false>(destination, source, kernel, finish);
    }
}

void Convolve3x3UnitLanes(TBitmap32& destination, const TBitmap32& source,
                          const TConvolutionKernel3x3& kernel, std::int32_t) {
    if (!CopyAndCheckSize(destination, source, 3)) return;
    if (IsIdentity(kernel.taps)) {
        // Rows lie one after another: the interior and the border pixels between its rows are
        // one run of memory, copied at once, as fast as the copy itself.
        const std::int32_t width = source.Width();
        std::copy_n(source.PixelPointer(1, 1), std::size_t{1} * (source.Height() - 2) * width - 2,
                    destination.PixelPointer(1, 1));
    } else {
        Filter3x3(destination, source, kernel, [](V16 acc) { return acc; });
    }
    destination.NotifyChanged();
}

// The shift form's finish: the logical shift, then the bias's low 16 bits added with
// saturation. Scalars held by value: each body keeps its own copy of the finish, which the
// stores to the destination's bytes cannot alias, so its loop does not read it again per vector.
// (Sizeless vectors could not be members.)
struct ShiftFinish {
    LogicalShift shiftRight;
    std::int16_t add;
    HWY_INLINE V16 operator()(V16 acc) const {
        return hn::SaturatedAdd(shiftRight(acc), hn::Set(D16(), add));
    }
};

void Convolve3x3ShiftLanes(TBitmap32& destination, const TBitmap32& source,
                           const TConvolutionKernel3x3& kernel, std::int32_t, std::int32_t shift,
                           std::int32_t bias) {
    if (!CopyAndCheckSize(destination, source, 3)) return;
    Filter3x3(destination, source, kernel, ShiftFinish{LogicalShift(shift), lane::Low16(bias)});
    destination.NotifyChanged();
}

// The plain forms' 16-bit sums (FilterNarrowWords' proof, which its callers have checked)
// through the packed shift form's bodies, where SumsStayExact proves their lanes hold S itself:
// with a count of 0, S within 16 bits whatever its sign; with counts of 1 to 15 the plain
// callers pass sums of 0 and more alone, which the logical shift of the 16-bit lane leaves as
// the 32-bit one does. The bias then fits 16 bits, and the saturating add and pack limit as
// FilterNarrowWords' finish does. The same bodies as the shift form's, none more to compile.
// Callgrind, AVX2, one call on the photo, the mean removal: 48.9M instructions direct, 22.2M
// through the packed bodies.
struct PackedRows3x3 {
    static bool Filter(TBitmap32& destination, const TBitmap32& source, const std::int32_t* taps,
                       int count, std::int16_t bias) {
        TConvolutionKernel3x3 kernel{};
        std::copy_n(taps, kernel.taps.size(), kernel.taps.begin());
        if (!SumsStayExact(kernel.taps)) return false;
        Filter3x3(destination, source, kernel, ShiftFinish{LogicalShift(count), bias});
        return true;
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
            Guarded<&PlainUnit<Kernel, PackedRows3x3>, &Convolve3x3UnitPlain, &TooNarrow<1>>;
        table.Convolve3x3ShiftProc =
            Guarded<&PlainShift<Kernel, PackedRows3x3>, &Convolve3x3ShiftPlain, &TooNarrow<1>>;
    }
    table.Convolve3x3DivideProc = Guarded<&PlainDivide<&Convolve3x3Divide, Kernel, PackedRows3x3>,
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
