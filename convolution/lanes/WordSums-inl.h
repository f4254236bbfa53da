// The plain forms' sums formed modulo 2^16, two channels per 32-bit half, where the plan proves
// the 16-bit lanes give the plain result: finished in 16 bits (a shift and the bias, or a
// reciprocal), or widened to 32 bits for any finish (separable sums beyond 16 bits in two parts:
// the ring of row sums, RowSumRing-inl.h). Scalar twin: FilterPlainSquare (PlainFilter.h).
// Compiled once per vector target.

#if defined(ORVANE_WORD_SUMS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVANE_WORD_SUMS_INL_H_
#undef ORVANE_WORD_SUMS_INL_H_
#else
#define ORVANE_WORD_SUMS_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>
#include <span>
#include <utility>

#include "convolution/Arithmetic.h"
#include "convolution/dispatch/Frame.h"
#include "convolution/lanes/Inline.h"
#include "convolution/lanes/Pixels-inl.h"
#include "convolution/lanes/Taps-inl.h"
#include "convolution/lanes/Walk-inl.h"
#include "convolution/lanes/WideSums-inl.h"
#include "convolution/plan/KernelShape.h"
#include "convolution/plan/Plan.h"
#include "convolution/plan/SumRange.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if ORVANE_LANE_BODIES

// f(i) for i = 0 .. K - 1. Unrolled when compiling (i an integral_constant), so that each
// tap's branch is a branch of its own that always goes the same way for a call; sanitizer and
// fuzzer builds (ORVANE_LEAN_BODIES) keep the loop, which instrumented compilers build faster. f
// reads i through static_cast<int>.
template <class F, int... kI>
HWY_INLINE void ForEachPlainIndex(std::integer_sequence<int, kI...>, const F& f) {
    (f(std::integral_constant<int, kI>()), ...);
}

template <int K, class F>
HWY_INLINE void ForEachPlainIndex(const F& f) {
#if defined(ORVANE_LEAN_BODIES)
    for (int i = 0; i < K; ++i) f(i);
#else
    ForEachPlainIndex(std::make_integer_sequence<int, K>(), f);
#endif
}

// The taps as 16-bit vectors (only for kernels whose taps fit, plan::SpansWords). Every tap used
// is multiplied: a multiply-add costs what an add or subtract does, and a three-way choice per
// tap cost more in branches than the shortcuts saved.
template <int N>
struct WordTaps {
    bool used[N * N];
    TapVectors<D16, N * N> value;
    explicit WordTaps(const std::int32_t* taps) {
        for (int i = 0; i < N * N; ++i) {
            value.Set(i, static_cast<std::int16_t>(taps[i]));
            used[i] = taps[i] != 0;
        }
    }
};

// sums += factor x (a, b), modulo 2^16, a factor of 1 as a plain add.
HWY_INLINE void AddFactor(PlainTap kind, V16 factor, V16 a, V16 b, V16& sumA, V16& sumB) {
    if (kind == PlainTap::kSkip) return;
    if (kind == PlainTap::kAdd) {
        sumA = hn::Add(sumA, a);
        sumB = hn::Add(sumB, b);
        return;
    }
    sumA = hn::Add(sumA, hn::Mul(a, factor));
    sumB = hn::Add(sumB, hn::Mul(b, factor));
}

// sums += tap x (words, odd bytes), modulo 2^16, for any tap.
HWY_INLINE void MultiplyAddWords(V16 tap, V16 words, V16 odd, V16& sumWords, V16& sumOdd) {
    sumWords = hn::Add(sumWords, hn::Mul(words, tap));
    sumOdd = hn::Add(sumOdd, hn::Mul(odd, tap));
}

// The sums of an N x N kernel modulo 2^16 (plan::SpansWords kernels only), two channels per
// 32-bit half: LoadWords gives each pixel pair's words whole and its odd bytes, and the even
// sum is the words' sum less 256 times the odd sum. Output rows go in pairs: each of the N + 1
// source rows under a pair is loaded once per column and feeds both sums. `store(even, odd,
// out)` finishes and writes the sums (even: blue and red, odd: green and alpha, each 16-bit lane
// holding S modulo 2^16). Scalar twin: FilterPlainSquare.
template <int N, class Store>
HWY_NOINLINE void FilterSquareWords(TBitmap32& destination, const TBitmap32& source,
                                    const std::int32_t* kernel, const Store& store, TBand band) {
    const D16 d;
    const WordTaps<N> taps(kernel);
    ForEachInteriorRowPair<N / 2>(
        destination, source, band,
        [&](const RowPair<N / 2>& rows, std::int32_t x, auto pair) ORVANE_INLINE {
            constexpr bool kPair = decltype(pair)::value;
            V16 words0 = hn::Zero(d), odd0 = hn::Zero(d), words1 = hn::Zero(d), odd1 = hn::Zero(d);
            // Source row r, column c: tap N r + c of the upper row, N (r - 1) + c of the lower.
            ForEachPlainIndex<(N + 1) * N>([&](auto i) ORVANE_INLINE {
                const int r = static_cast<int>(i) / N;
                const int c = static_cast<int>(i) % N;
                const bool upper = r < N && taps.used[r < N ? N * r + c : 0];
                const bool lower = kPair && r > 0 && taps.used[r > 0 ? N * (r - 1) + c : 0];
                if (!upper && !lower) return;
                V16 words, odd;
                LoadWords(rows.source[r] + x - N / 2 + c, words, odd);
                if (upper) MultiplyAddWords(taps.value[N * r + c], words, odd, words0, odd0);
                if (lower) MultiplyAddWords(taps.value[N * (r - 1) + c], words, odd, words1, odd1);
            });
            store(hn::Sub(words0, hn::ShiftLeft<8>(odd0)), odd0, rows.destination[0] + x);
            if constexpr (kPair) {
                store(hn::Sub(words1, hn::ShiftLeft<8>(odd1)), odd1, rows.destination[1] + x);
            }
        });
}

// clamp((S >> count) + bias) on 16-bit lanes, for the sums and the bias the plan's word-sums
// route admits (plan::PlanPlain): the lanes hold S, or S read unsigned, and the saturating add and
// pack limit as the scalar code does.
template <int N>
void FilterNarrowWords(TBitmap32& destination, const TBitmap32& source, const std::int32_t* taps,
                       int count, std::int16_t bias, TBand band) {
    const D16 d;
    const DU16 du;
    const V16 add = hn::Set(d, bias);
    FilterSquareWords<N>(
        destination, source, taps,
        [&](V16 even, V16 odd, TColor32* out) {
            const auto finish = [&](V16 sum) {
                return hn::SaturatedAdd(
                    hn::BitCast(d, hn::ShiftRightSame(hn::BitCast(du, sum), count)), add);
            };
            StorePacked(finish(even), finish(odd), out);
        },
        band);
}

// clamp(S / divisor + bias) on 16-bit lanes for sums within 0..65535, a divisor of 2 or more
// and a bias within 16 bits, the quotient through its reciprocal (plain::Reciprocal16: exact for
// every sum up to the kernel's bound) instead of a division in single precision. The lane read
// unsigned is S; its quotient stays below 32768, and the add and pack limit it as in
// FilterNarrowWords.
template <int N>
void FilterNarrowDivided(TBitmap32& destination, const TBitmap32& source, const std::int32_t* taps,
                         plain::TReciprocal16 reciprocal, std::int16_t bias, TBand band) {
    const D16 d;
    const DU16 du;
    const V16 add = hn::Set(d, bias);
    const auto multiplier = hn::Set(du, reciprocal.multiplier);
    const int count = reciprocal.shift;
    FilterSquareWords<N>(
        destination, source, taps,
        [&](V16 even, V16 odd, TColor32* out) {
            const auto finish = [&](V16 sum) {
                const auto quotient =
                    hn::ShiftRightSame(hn::MulHigh(hn::BitCast(du, sum), multiplier), count);
                return hn::SaturatedAdd(hn::BitCast(d, quotient), add);
            };
            StorePacked(finish(even), finish(odd), out);
        },
        band);
}

// Every interior pixel, each channel clamp(bias): the result of a shift that leaves 0 of
// every sum.
inline void FillInterior(TBitmap32& destination, std::int32_t radius, std::int32_t bias,
                         TBand band) {
    const auto channel = static_cast<TColor32>(bias < 0 ? 0 : bias > 255 ? 255 : bias);
    const TColor32 pixel = channel * 0x01010101u;
    for (std::int32_t y = band.y0; y < band.y1; ++y) {
        TColor32* row = destination.RowPointer(y);
        for (std::int32_t x = radius; x < destination.Width() - radius; ++x) row[x] = pixel;
    }
}

// Any 32-bit finish for plan::SpansWords sums: each 16-bit sum is widened to the 32-bit
// S = low + ((sum16 - low) mod 2^16) (see plan::SpansWords), finished, limited to 0..255. The even
// half's 32-bit lanes hold blue (low word) and red (high word) of one pixel, the odd half's
// green and alpha, so the masks and shifts that widen them keep the pixel order, and the limited
// channels go back into the same words for the pack.
template <int N>
void FilterWidenedWords(TBitmap32& destination, const TBitmap32& source, const std::int32_t* taps,
                        const plan::TSumRange& range, const plan::TFinish finish, TBand band) {
    const D16 d;
    const D32 d32;
    const DU32 du32;
    const V16 low16 = hn::Set(d, static_cast<std::int16_t>(static_cast<std::uint16_t>(
                                     static_cast<std::uint64_t>(range.low))));
    const V32 low32 = hn::Set(d32, static_cast<std::int32_t>(range.low));
    const V32 zero = hn::Zero(d32);
    const V32 max = hn::Set(d32, 255);
    const auto word = hn::Set(du32, 0xFFFFu);
    FilterSquareWords<N>(
        destination, source, taps,
        [&](V16 even, V16 odd, TColor32* out) {
            const auto limited = [&](hn::Vec<DU32> offset) {
                const V32 sum = hn::Add(hn::BitCast(d32, offset), low32);
                return hn::BitCast(du32, hn::Min(hn::Max(Finished(finish, sum), zero), max));
            };
            const auto half = [&](V16 sum) {
                const auto offset = hn::BitCast(du32, hn::Sub(sum, low16));
                return hn::BitCast(d,
                                   hn::Or(limited(hn::And(offset, word)),
                                          hn::ShiftLeft<16>(limited(hn::ShiftRight<16>(offset)))));
            };
            StorePacked(half(even), half(odd), out);
        },
        band);
}

#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // include guard toggle
