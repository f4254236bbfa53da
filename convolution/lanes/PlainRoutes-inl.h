// The plain forms' slot routines over the vector bodies: the plan of the call, then its route
// over each band. Compiled once per vector target.

#if defined(ORVANE_PLAIN_ROUTES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVANE_PLAIN_ROUTES_INL_H_
#undef ORVANE_PLAIN_ROUTES_INL_H_
#else
#define ORVANE_PLAIN_ROUTES_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>
#include <span>

#include "convolution/dispatch/Frame.h"
#include "convolution/lanes/Pixels-inl.h"
#include "convolution/lanes/WideSums-inl.h"
#include "convolution/lanes/WordSums-inl.h"
#include "convolution/plan/Plan.h"
#include "convolution/plan/SumRange.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if ORVANE_LANE_BODIES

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
    const plan::TPlan call = WithOutput(plan, source);
    FilterFramed<N / 2>(destination, source, false, [&](TBand band) {
        FilterPlain<N, Shared>(call, destination, source, kernel.taps.data(), band);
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
