// The plain forms' 32-bit channel arithmetic, vectorised across pixels: one 32-bit lane per
// pixel and channel, products and sums wrapping modulo 2^32 exactly as the scalar code's
// unsigned arithmetic does, the shift logical on the 32-bit pattern, then the limit to 0..255.
// Nothing here is the packed 16-bit lane arithmetic of the MMX forms; this is the same plain
// result, computed several pixels at a time. Scalar twins: FilterPlainSquare and the plain
// Gaussian and sharpen loops.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convolution/PlainFilter_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <bit>

#include "convolution/Frame.h"
#include "convolution/Lanes-inl.h"
#include "convolution/PlainVectors.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR

using D32 = hn::ScalableTag<std::int32_t>;
using DU32 = hn::ScalableTag<std::uint32_t>;
using V32 = hn::Vec<D32>;

enum class PlainTap : std::uint8_t { kSkip, kAdd, kSubtract, kShiftLeft, kMultiply };

// Taps of 0, 1, -1 and single set bits (INT_MIN included) need no multiply: adding,
// subtracting or shifting gives the same value modulo 2^32.
struct PlainTaps {
    PlainTap kind[25];
    int shift[25];
    V32 value[25];
    PlainTaps(const std::int32_t* taps, int count) {
        for (int i = 0; i < count; ++i) {
            const auto bits = static_cast<std::uint32_t>(taps[i]);
            value[i] = hn::Set(D32(), taps[i]);
            shift[i] = bits == 0 ? 0 : std::countr_zero(bits);
            kind[i] = taps[i] == 0                    ? PlainTap::kSkip
                      : taps[i] == 1                  ? PlainTap::kAdd
                      : taps[i] == -1                 ? PlainTap::kSubtract
                      : (bits & (bits - 1)) == 0      ? PlainTap::kShiftLeft
                                                      : PlainTap::kMultiply;
        }
    }
};

HWY_INLINE V32 ChannelOf(hn::Vec<DU32> pixels, int c) {
    const D32 d;
    const DU32 du;
    switch (c) {
        case 0: return hn::BitCast(d, hn::And(pixels, hn::Set(du, 0xFFu)));
        case 1: return hn::BitCast(d, hn::And(hn::ShiftRight<8>(pixels), hn::Set(du, 0xFFu)));
        case 2: return hn::BitCast(d, hn::And(hn::ShiftRight<16>(pixels), hn::Set(du, 0xFFu)));
        default: return hn::BitCast(d, hn::ShiftRight<24>(pixels));
    }
}

// Wrapped sums per channel over an N x N kernel, then `finish`, the limit and the pack.
template <int N, class Finish>
void FilterSquare(TBitmap32& destination, const TBitmap32& source, const std::int32_t* kernel,
                  const Finish& finish) {
    const D32 d;
    const DU32 du;
    const PlainTaps taps(kernel, N * N);
    const V32 zero = hn::Zero(d);
    const V32 max = hn::Set(d, 255);
    const auto step = static_cast<std::int32_t>(hn::Lanes(d));
    ForEachInteriorVector(
        source.Width(), source.Height(), N / 2,
        [&](std::int32_t x, std::int32_t y) {
            V32 sum[4] = {zero, zero, zero, zero};
            for (int i = 0; i < N * N; ++i) {
                if (taps.kind[i] == PlainTap::kSkip) continue;
                const auto pixels =
                    hn::LoadU(du, source.PixelPointer(x - N / 2 + i % N, y - N / 2 + i / N));
                for (int c = 0; c < 4; ++c) {
                    const V32 v = ChannelOf(pixels, c);
                    switch (taps.kind[i]) {
                        case PlainTap::kAdd: sum[c] = hn::Add(sum[c], v); break;
                        case PlainTap::kSubtract: sum[c] = hn::Sub(sum[c], v); break;
                        case PlainTap::kShiftLeft:
                            sum[c] = hn::Add(sum[c], hn::ShiftLeftSame(v, taps.shift[i]));
                            break;
                        default: sum[c] = hn::Add(sum[c], hn::Mul(v, taps.value[i])); break;
                    }
                }
            }
            auto packed = hn::Zero(du);
            for (int c = 0; c < 4; ++c) {
                const V32 limited = hn::Min(hn::Max(finish(sum[c]), zero), max);
                packed = hn::Or(packed, hn::ShiftLeftSame(hn::BitCast(du, limited), 8 * c));
            }
            hn::StoreU(packed, du, destination.PixelPointer(x, y));
        },
        step);
}

template <int N>
bool WideEnough(const TBitmap32& source) {
    return source.Width() - 2 * (N / 2) >= static_cast<std::int32_t>(hn::Lanes(D32()));
}

struct ShiftAndBias {
    int count;
    hn::Vec<DU32> keep;
    V32 bias;
    ShiftAndBias(std::int32_t shift, std::int32_t add)
        : count(static_cast<std::uint32_t>(shift) >= 32 ? 31 : shift),
          keep(hn::Set(DU32(), static_cast<std::uint32_t>(shift) >= 32 ? 0u : ~0u)),
          bias(hn::Set(D32(), add)) {}
    HWY_INLINE V32 operator()(V32 sum) const {
        const DU32 du;
        const auto shifted = hn::And(hn::ShiftRightSame(hn::BitCast(du, sum), count), keep);
        return hn::BitCast(D32(), hn::Add(shifted, hn::BitCast(du, bias)));
    }
};

bool Unit3x3(TBitmap32& destination, const TBitmap32& source, const std::int32_t* taps) {
    if (!WideEnough<3>(source)) return false;
    if (CopyAndCheckSize(destination, source, 3)) {
        FilterSquare<3>(destination, source, taps, [](V32 sum) { return sum; });
    }
    return true;
}

bool Shift3x3(TBitmap32& destination, const TBitmap32& source, const std::int32_t* taps,
              std::int32_t shift, std::int32_t bias) {
    if (!WideEnough<3>(source)) return false;
    if (CopyAndCheckSize(destination, source, 3)) {
        FilterSquare<3>(destination, source, taps, ShiftAndBias(shift, bias));
    }
    return true;
}

bool Unit5x5(TBitmap32& destination, const TBitmap32& source, const std::int32_t* taps) {
    if (!WideEnough<5>(source)) return false;
    if (CopyAndCheckSize(destination, source, 5)) {
        FilterSquare<5>(destination, source, taps, [](V32 sum) { return sum; });
    }
    return true;
}

bool Shift5x5(TBitmap32& destination, const TBitmap32& source, const std::int32_t* taps,
              std::int32_t shift, std::int32_t bias) {
    if (!WideEnough<5>(source)) return false;
    if (CopyAndCheckSize(destination, source, 5)) {
        FilterSquare<5>(destination, source, taps, ShiftAndBias(shift, bias));
    }
    return true;
}

#endif  // HWY_TARGET != HWY_SCALAR

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvane {

TPlainVectors PlainVectorsFor(LaneTarget target) {
    return {ORVANE_CHOOSE_LANES(target, Unit3x3), ORVANE_CHOOSE_LANES(target, Shift3x3),
            ORVANE_CHOOSE_LANES(target, Unit5x5), ORVANE_CHOOSE_LANES(target, Shift5x5)};
}

}  // namespace orvane
#endif
