// The plain forms' 32-bit channel arithmetic, vectorised across pixels: one 32-bit lane per pixel
// and channel, products and sums wrapping modulo 2^32 exactly as the scalar code's unsigned
// arithmetic does, the finishes of plan::TFinish on the 32-bit sum, then the limit to 0..255.
// Scalar twin: FilterPlainSquare (PlainFilter.h). Compiled once per vector target.

#if defined(ORVANE_WIDE_SUMS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVANE_WIDE_SUMS_INL_H_
#undef ORVANE_WIDE_SUMS_INL_H_
#else
#define ORVANE_WIDE_SUMS_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>

#include "convolution/Arithmetic.h"
#include "convolution/dispatch/Frame.h"
#include "convolution/lanes/Pixels-inl.h"
#include "convolution/lanes/Taps-inl.h"
#include "convolution/lanes/Walk-inl.h"
#include "convolution/plan/KernelShape.h"
#include "convolution/plan/Plan.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if ORVANE_LANE_BODIES

using D32 = hn::ScalableTag<std::int32_t>;
using DU32 = hn::ScalableTag<std::uint32_t>;
using V32 = hn::Vec<D32>;

using PlainTap = plan::PlainTapKind;

// The taps as vectors, each with its kind (plan::KindOfPlainTap) and, for single set bits, its
// shift.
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
            kind[i] = plan::KindOfPlainTap(taps[i]);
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

#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // include guard toggle
