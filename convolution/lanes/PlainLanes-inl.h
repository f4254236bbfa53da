// The plain forms' 32-bit channel arithmetic, vectorised across pixels: one 32-bit lane per
// pixel and channel, products and sums wrapping modulo 2^32 exactly as the scalar code's
// unsigned arithmetic does, the shift logical on the 32-bit pattern, then the limit to 0..255.
// Nothing here is the packed 16-bit lane arithmetic of the MMX forms; this is the same plain
// result, computed several pixels at a time. Scalar twin: FilterPlainSquare (PlainFilter.h).
// Include it from a lane file after Lanes-inl.h.

#if defined(ORVANE_PLAIN_LANES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVANE_PLAIN_LANES_INL_H_
#undef ORVANE_PLAIN_LANES_INL_H_
#else
#define ORVANE_PLAIN_LANES_INL_H_
#endif

#include <hwy/highway.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>

#include "convolution/Arithmetic.h"
#include "convolution/Kernels.h"
#include "convolution/dispatch/Frame.h"
#include "convolution/lanes/Lanes-inl.h"
#include "convolution/plan/Plan.h"
#include "convolution/plan/SeparableSums.h"
#include "convolution/plan/SumRange.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if ORVANE_LANE_BODIES

using D32 = hn::ScalableTag<std::int32_t>;
using DU32 = hn::ScalableTag<std::uint32_t>;
using V32 = hn::Vec<D32>;

enum class PlainTap : std::uint8_t { kSkip, kAdd, kSubtract, kShiftLeft, kMultiply };

// Taps of 0, 1, -1 and single set bits (INT_MIN included) need no multiply: adding,
// subtracting or shifting gives the same value modulo 2^32.
template <int kCount>
struct PlainTaps {
    PlainTap kind[kCount];
    int shift[kCount];
    TapVectors<D32, kCount> value;
    explicit PlainTaps(const std::int32_t* taps) {
        for (int i = 0; i < kCount; ++i) {
            const auto bits = static_cast<std::uint32_t>(taps[i]);
            value.Set(i, taps[i]);
            shift[i] = bits == 0 ? 0 : std::countr_zero(bits);
            kind[i] = taps[i] == 0               ? PlainTap::kSkip
                      : taps[i] == 1             ? PlainTap::kAdd
                      : taps[i] == -1            ? PlainTap::kSubtract
                      : (bits & (bits - 1)) == 0 ? PlainTap::kShiftLeft
                                                 : PlainTap::kMultiply;
        }
    }
};

HWY_INLINE V32 ChannelOf(hn::Vec<DU32> pixels, int c) {
    const D32 d;
    const DU32 du;
    switch (c) {
        case 0:
            return hn::BitCast(d, hn::And(pixels, hn::Set(du, 0xFFu)));
        case 1:
            return hn::BitCast(d, hn::And(hn::ShiftRight<8>(pixels), hn::Set(du, 0xFFu)));
        case 2:
            return hn::BitCast(d, hn::And(hn::ShiftRight<16>(pixels), hn::Set(du, 0xFFu)));
        default:
            return hn::BitCast(d, hn::ShiftRight<24>(pixels));
    }
}

// Wrapped sums per channel over an N x N kernel, then `finish`, the limit and the pack.
template <int N, class Finish>
void FilterSquare(TBitmap32& destination, const TBitmap32& source, const std::int32_t* kernel,
                  const Finish& finish, TBand band) {
    const D32 d;
    const DU32 du;
    const PlainTaps<N * N> taps(kernel);
    const V32 zero = hn::Zero(d);
    const V32 max = hn::Set(d, 255);
    const auto step = static_cast<std::int32_t>(hn::Lanes(d));
    // Each tap's pixel as a distance from the centre's (rows are contiguous), worked out once
    // rather than per vector and tap.
    std::ptrdiff_t offsets[N * N];
    for (int i = 0; i < N * N; ++i) {
        offsets[i] = std::ptrdiff_t{i / N - N / 2} * source.Width() + (i % N - N / 2);
    }
    ForEachInteriorVector(
        source.Width(), band, N / 2,
        [&](std::int32_t x, std::int32_t y) {
            const TColor32* centre = source.PixelPointer(x, y);
            // One sum per channel, named: sizeless vectors (SVE) cannot be array elements.
            V32 sum0 = zero, sum1 = zero, sum2 = zero, sum3 = zero;
            for (int i = 0; i < N * N; ++i) {
                if (taps.kind[i] == PlainTap::kSkip) continue;
                const auto pixels = hn::LoadU(du, centre + offsets[i]);
                const auto accumulate = [&](V32& sum, int c) {
                    const V32 v = ChannelOf(pixels, c);
                    switch (taps.kind[i]) {
                        case PlainTap::kAdd:
                            sum = hn::Add(sum, v);
                            break;
                        case PlainTap::kSubtract:
                            sum = hn::Sub(sum, v);
                            break;
                        case PlainTap::kShiftLeft:
                            sum = hn::Add(sum, hn::ShiftLeftSame(v, taps.shift[i]));
                            break;
                        default:
                            sum = hn::Add(sum, hn::Mul(v, taps.value[i]));
                            break;
                    }
                };
                accumulate(sum0, 0);
                accumulate(sum1, 1);
                accumulate(sum2, 2);
                accumulate(sum3, 3);
            }
            const auto channel = [&](V32 sum, int c) {
                const V32 limited = hn::Min(hn::Max(finish(sum), zero), max);
                return hn::ShiftLeftSame(hn::BitCast(du, limited), 8 * c);
            };
            const auto packed =
                hn::Or(hn::Or(hn::Or(channel(sum0, 0), channel(sum1, 1)), channel(sum2, 2)),
                       channel(sum3, 3));
            hn::StoreU(packed, du, destination.PixelPointer(x, y));
        },
        step);
}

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
        [&](const RowPair<N / 2>& rows, std::int32_t x, auto pair) __attribute__((always_inline)) {
            constexpr bool kPair = decltype(pair)::value;
            V16 words0 = hn::Zero(d), odd0 = hn::Zero(d), words1 = hn::Zero(d), odd1 = hn::Zero(d);
            // Source row r, column c: tap N r + c of the upper row, N (r - 1) + c of the lower.
            ForEachPlainIndex<(N + 1) * N>([&](auto i) __attribute__((always_inline)) {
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

// How the 32-bit sum S becomes the value limited to 0..255: S + bias, bias - S, the logical
// shift (0 for counts of 32 or more) plus bias, or the truncating division plus bias, all
// wrapping modulo 2^32 as the scalar finishes do. Chosen per call rather than compiled into
// the bodies: one body per size and width instead of one per finish, for a predicted branch
// per vector.
HWY_INLINE V32 Finished(const plan::TFinish& finish, V32 sum) {
    const D32 d;
    const DU32 du;
    const auto add = hn::Set(du, static_cast<std::uint32_t>(finish.bias));
    const auto bits = hn::BitCast(du, sum);
    switch (finish.kind) {
        case plan::TFinishKind::kAdd:
            return hn::BitCast(d, hn::Add(bits, add));
        case plan::TFinishKind::kSubtractFrom:
            return hn::BitCast(d, hn::Sub(add, bits));
        case plan::TFinishKind::kShiftWide:
            if (static_cast<std::uint32_t>(finish.shift) >= 32) return hn::BitCast(d, add);
            return hn::BitCast(d, hn::Add(hn::ShiftRightSame(bits, finish.shift), add));
        default: {
            // Truncating division through single precision: when the sum's magnitude stays
            // below 2^24 it converts exactly, the correctly rounded quotient lies closer to the
            // exact one than 1 / |divisor|, so it never crosses an integer, and truncating it
            // gives the exact truncated quotient.
            const hn::ScalableTag<float> df;
            const V32 quotient = hn::ConvertTo(
                d,
                hn::Div(hn::ConvertTo(df, sum), hn::Set(df, static_cast<float>(finish.divisor))));
            return hn::BitCast(d, hn::Add(hn::BitCast(du, quotient), add));
        }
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

// clamp((S >> shift) + bias) for plan::SeparableSumsOf kernels, shift >= j, bias within 16 bits,
// and (S >> j) >> (shift - j) below 32768 (the caller's conditions), on 16-bit lanes though S may
// exceed 16 bits. With H_r = sum_c a_c p (row r's sum, exact in 16 bits),
// S = sum_r b_r H_r. Two 16-bit sums are formed: L = S modulo 2^16, and
// T = sum_r b_r floor(H_r / 2^j), which is exact since T <= S / 2^j < 2^16. The remainder
// S - 2^j T = sum_r b_r (H_r mod 2^j) lies in 0..B (2^j - 1) <= 65535, so it is
// (L - (T << j)) mod 2^16 exactly, and floor(S / 2^j) = T + (remainder >> j) < 2^16. A shift
// of S >= 0 by `shift` is that shifted by shift - j (16 or more: 0). Scalar twin:
// FilterPlainSquare; row pairs as in FilterSquareWords.
template <int N>
HWY_NOINLINE void FilterSeparableWords(TBitmap32& destination, const TBitmap32& source,
                                       const plan::TSeparableSums<N>& factors, std::uint32_t shift,
                                       std::int16_t bias, TBand band) {
    const D16 d;
    const DU16 du;
    const int preShift = factors.preShift;
    const auto rest = static_cast<std::uint32_t>(shift) - static_cast<std::uint32_t>(preShift);
    const bool clears = rest >= 16;
    const int count = clears ? 0 : static_cast<int>(rest);
    const V16 add = hn::Set(d, bias);
    PlainTap rowKind[N], columnKind[N];
    TapVectors<D16, N> rowTap, columnTap;
    const auto kindOf = [](std::int32_t factor) {
        return factor == 0 ? PlainTap::kSkip : factor == 1 ? PlainTap::kAdd : PlainTap::kMultiply;
    };
    for (int i = 0; i < N; ++i) {
        rowKind[i] = kindOf(factors.row[i]);
        columnKind[i] = kindOf(factors.column[i]);
        rowTap.Set(i, static_cast<std::int16_t>(factors.row[i]));
        columnTap.Set(i, static_cast<std::int16_t>(factors.column[i]));
    }
    const auto logical = [&](V16 v, int by) {
        return hn::BitCast(d, hn::ShiftRightSame(hn::BitCast(du, v), by));
    };
    const auto finish = [&](V16 low, V16 whole) {
        const V16 remainder = hn::Sub(low, hn::ShiftLeftSame(whole, preShift));
        const V16 quotient = hn::Add(whole, logical(remainder, preShift));
        return clears ? add : hn::SaturatedAdd(logical(quotient, count), add);
    };
    ForEachInteriorRowPair<N / 2>(
        destination, source, band,
        [&](const RowPair<N / 2>& rows, std::int32_t x, auto pair) __attribute__((always_inline)) {
            constexpr bool kPair = decltype(pair)::value;
            V16 low0e = hn::Zero(d), low0o = hn::Zero(d), whole0e = hn::Zero(d),
                whole0o = hn::Zero(d);
            V16 low1e = hn::Zero(d), low1o = hn::Zero(d), whole1e = hn::Zero(d),
                whole1o = hn::Zero(d);
            ForEachPlainIndex<N + 1>([&](auto i) __attribute__((always_inline)) {
                const int r = static_cast<int>(i);
                const PlainTap upper = r < N ? rowKind[r < N ? r : 0] : PlainTap::kSkip;
                const PlainTap lower =
                    kPair && r > 0 ? rowKind[r > 0 ? r - 1 : 0] : PlainTap::kSkip;
                if (upper == PlainTap::kSkip && lower == PlainTap::kSkip) return;
                V16 words = hn::Zero(d), odd = hn::Zero(d);
                ForEachPlainIndex<N>([&](auto j) __attribute__((always_inline)) {
                    const int c = static_cast<int>(j);
                    if (columnKind[c] == PlainTap::kSkip) return;
                    V16 w, o;
                    LoadWords(rows.source[r] + x - N / 2 + c, w, o);
                    AddFactor(columnKind[c], columnTap[c], w, o, words, odd);
                });
                const V16 even = hn::Sub(words, hn::ShiftLeft<8>(odd));
                const V16 evenPart = logical(even, preShift);
                const V16 oddPart = logical(odd, preShift);
                if (upper != PlainTap::kSkip) {
                    AddFactor(upper, rowTap[r], even, odd, low0e, low0o);
                    AddFactor(upper, rowTap[r], evenPart, oddPart, whole0e, whole0o);
                }
                if (lower != PlainTap::kSkip) {
                    AddFactor(lower, rowTap[r - 1], even, odd, low1e, low1o);
                    AddFactor(lower, rowTap[r - 1], evenPart, oddPart, whole1e, whole1o);
                }
            });
            StorePacked(finish(low0e, whole0e), finish(low0o, whole0o), rows.destination[0] + x);
            if constexpr (kPair) {
                StorePacked(finish(low1e, whole1e), finish(low1o, whole1o),
                            rows.destination[1] + x);
            }
        });
}

// The plan's route over the band. `Shared` runs the routes whose bodies a lane file shares with
// its packed forms (Shared::Filter(plan, destination, source, taps, band)); NoSharedSums where
// there are none.
struct NoSharedSums {
    static void Filter(const plan::TPlan&, TBitmap32&, const TBitmap32&, const std::int32_t*,
                       TBand) {}
};

template <int N, class Shared>
void FilterPlain(const plan::TPlan& plan, TBitmap32& destination, const TBitmap32& source,
                 const std::int32_t* taps, TBand band) {
    using plan::TRoute;
    const plan::TFinish& finish = plan.finish;
    const auto bias16 = static_cast<std::int16_t>(finish.bias);
    switch (plan.route) {
        case TRoute::kFillBias:
            return FillInterior(destination, N / 2, finish.bias, band);
        case TRoute::kWordSums:
            return FilterNarrowWords<N>(destination, source, taps, finish.shift, bias16, band);
        case TRoute::kWordSumsDivided:
            if constexpr (N == 3) {
                return FilterNarrowDivided<N>(destination, source, taps,
                                              {finish.multiplier, finish.shift}, bias16, band);
            }
            break;
        case TRoute::kSeparableWords:
            if constexpr (N == 7) {
                const auto sums = plan::SeparableSumsOf<N>(std::span(taps, N * N));
                return FilterSeparableWords<N>(destination, source, *sums,
                                               static_cast<std::uint32_t>(finish.shift), bias16,
                                               band);
            }
            break;
        case TRoute::kWordSumsWidened:
            return FilterWidenedWords<N>(destination, source, taps,
                                         plan::SumRangeOf(std::span(taps, N * N)), finish, band);
        case TRoute::kWideSums:
            return FilterSquare<N>(
                destination, source, taps, [&](V32 sum) { return Finished(finish, sum); }, band);
        default:
            return Shared::Filter(plan, destination, source, taps, band);
    }
}

// The slots' own signatures over the kernel records; the guard has made sure the image is wide
// enough. The divide form hands sums too wide for the vectors to `kScalar`.
template <class Kernel>
inline constexpr int kSizeOf = Kernel{}.taps.size() == 9    ? 3
                               : Kernel{}.taps.size() == 25 ? 5
                                                            : 7;

template <class Kernel, class Shared>
void FilterPlainFramed(TBitmap32& destination, const TBitmap32& source, const Kernel& kernel,
                       const plan::TPlan& plan) {
    constexpr int N = kSizeOf<Kernel>;
    FilterFramed<N / 2>(destination, source, false, [&](TBand band) {
        FilterPlain<N, Shared>(plan, destination, source, kernel.taps.data(), band);
    });
}

template <class Kernel, class Shared = NoSharedSums>
void PlainUnit(TBitmap32& destination, const TBitmap32& source, const Kernel& kernel,
               std::int32_t) {
    FilterPlainFramed<Kernel, Shared>(destination, source, kernel,
                                      plan::PlanPlain(kernel.taps, {}, kBodies));
}

template <class Kernel, class Shared = NoSharedSums>
void PlainShift(TBitmap32& destination, const TBitmap32& source, const Kernel& kernel, std::int32_t,
                std::int32_t shift, std::int32_t bias) {
    const plan::TPlainCall call{plan::TPlainSlot::kShift, shift, 1, bias};
    FilterPlainFramed<Kernel, Shared>(destination, source, kernel,
                                      plan::PlanPlain(kernel.taps, call, kBodies));
}

template <auto kScalar, class Kernel, class Shared = NoSharedSums>
void PlainDivide(TBitmap32& destination, const TBitmap32& source, const Kernel& kernel,
                 std::int32_t tapCount, std::int32_t bias) {
    const plan::TPlainCall call{plan::TPlainSlot::kDivide, 0, kernel.divisor, bias};
    const plan::TPlan plan = plan::PlanPlain(kernel.taps, call, kBodies);
    if (plan.route == plan::TRoute::kScalar) {
        return kScalar(destination, source, kernel, tapCount, bias);
    }
    FilterPlainFramed<Kernel, Shared>(destination, source, kernel, plan);
}

#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // include guard toggle
