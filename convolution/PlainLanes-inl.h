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

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "convolution/Frame.h"
#include "convolution/Kernels.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR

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
                  const Finish& finish) {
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
        source.Width(), source.Height(), N / 2,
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

// The division's class decides the finish once per call. Sums that may reach 2^24 are left
// to the scalar code: false, nothing touched. The finishes are lambdas over local vectors, not
// structs: sizeless vectors (SVE) cannot be members.
template <int N>
bool DivideSquare(TBitmap32& destination, const TBitmap32& source, const std::int32_t* taps,
                  std::int32_t divisor, std::int32_t bias) {
    if (divisor != 0 && divisor != -1) {
        std::uint64_t bound = 0;
        for (int i = 0; i < N * N; ++i) {
            bound += static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(taps[i]))) * 255;
        }
        if (bound >= (std::uint64_t{1} << 24)) return false;
    }
    if (!CopyAndCheckSize(destination, source, N)) return true;
    const DU32 du;
    const auto add = hn::Set(du, static_cast<std::uint32_t>(bias));
    if (divisor == 0) {
        FilterSquare<N>(destination, source, taps, [&](V32 sum) {
            return hn::BitCast(D32(), hn::Add(hn::BitCast(du, sum), add));
        });
    } else if (divisor == -1) {
        FilterSquare<N>(destination, source, taps, [&](V32 sum) {
            return hn::BitCast(D32(), hn::Sub(add, hn::BitCast(du, sum)));
        });
    } else {
        // Truncating division through single precision: when the sum's magnitude stays below
        // 2^24 it converts exactly, the correctly rounded quotient lies closer to the exact one
        // than 1 / |divisor|, so it never crosses an integer, and truncating it gives the
        // exact truncated quotient.
        const hn::ScalableTag<float> df;
        const auto by = hn::Set(df, static_cast<float>(divisor));
        FilterSquare<N>(destination, source, taps, [&](V32 sum) {
            const V32 quotient = hn::ConvertTo(D32(), hn::Div(hn::ConvertTo(df, sum), by));
            return hn::BitCast(D32(), hn::Add(hn::BitCast(du, quotient), add));
        });
    }
    return true;
}

// The slots' own signatures over the kernel records; the guard has made sure the image is wide
// enough. The divide form hands sums that may reach 2^24 to `kScalar`.
template <class Kernel>
inline constexpr int kSizeOf = Kernel{}.taps.size() == 9    ? 3
                               : Kernel{}.taps.size() == 25 ? 5
                                                            : 7;

template <class Kernel>
void PlainUnit(TBitmap32& destination, const TBitmap32& source, const Kernel& kernel,
               std::int32_t) {
    constexpr int N = kSizeOf<Kernel>;
    if (CopyAndCheckSize(destination, source, N)) {
        FilterSquare<N>(destination, source, kernel.taps.data(), [](V32 sum) { return sum; });
    }
}

template <class Kernel>
void PlainShift(TBitmap32& destination, const TBitmap32& source, const Kernel& kernel, std::int32_t,
                std::int32_t shift, std::int32_t bias) {
    constexpr int N = kSizeOf<Kernel>;
    if (!CopyAndCheckSize(destination, source, N)) return;
    const DU32 du;
    const bool clears = static_cast<std::uint32_t>(shift) >= 32;
    const int count = clears ? 31 : shift;
    const auto keep = hn::Set(du, clears ? 0u : ~0u);
    const auto add = hn::Set(du, static_cast<std::uint32_t>(bias));
    FilterSquare<N>(destination, source, kernel.taps.data(), [&](V32 sum) {
        const auto shifted = hn::And(hn::ShiftRightSame(hn::BitCast(du, sum), count), keep);
        return hn::BitCast(D32(), hn::Add(shifted, add));
    });
}

template <auto kScalar, class Kernel>
void PlainDivide(TBitmap32& destination, const TBitmap32& source, const Kernel& kernel,
                 std::int32_t tapCount, std::int32_t bias) {
    if (!DivideSquare<kSizeOf<Kernel>>(destination, source, kernel.taps.data(), kernel.divisor,
                                       bias)) {
        kScalar(destination, source, kernel, tapCount, bias);
    }
}

#endif  // HWY_TARGET != HWY_SCALAR

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // include guard toggle
