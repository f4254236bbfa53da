// Differential fuzzing of the convolution library. From the fuzzer's bytes it draws a family,
// an image size and contents, a kernel, a divisor, a bias, a shift and the destination's state
// before the call, then runs the routines in every form this processor offers:
//  - every lane width, through its slot and through the dispatchers, against the lane
//    emulation (the MMX forms' reference);
//  - the plain forms vectorised on every width against the scalar plain code, and the plain
//    forms against each other where their arithmetic says they agree (unit = shift 0,
//    shift 0 + bias = divide by 1, divide by 2^k = shift k for non-negative sums, a 5x5 kernel
//    with a zero outer ring = the 3x3 kernel inside it, 7x7 likewise);
//  - lanes against plain where the taps are too small to wrap or saturate;
//  - for every result: the destination has the source's size, the border keeps the source's
//    pixels, a source smaller than the kernel is copied exactly with one notification, and
//    one bitmap given as both source and destination gives what two bitmaps give;
//  - calls at the edges of the plan's routes (tests/convolution/RouteEdges.h): a slot, one of
//    the routes the plan chooses there and one of that route's cases at the edge of its proof,
//    sometimes a step off it, on every target against its kind's reference.
// Every call runs in bands of rows of a size drawn from the input (0: one band), on 1 to 4
// threads drawn too: the references compute each row alike in any split and in any order, so
// the vector bodies must give the bits of one pass.
// A mismatch prints what differed and aborts, which libFuzzer reports as a crash.
//
// The arithmetic has almost no branches, so coverage alone would not tell the fuzzer that a
// kernel with large taps is new; the classes of what was drawn are reported as extra counters,
// which libFuzzer treats like coverage.
#include <fuzzer/FuzzedDataProvider.h>
#include <hwy/detect_targets.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "convolution/Errors.h"
#include "convolution/Kernels.h"
#include "convolution/dispatch/Frame.h"
#include "convolution/dispatch/Threads.h"
#include "convolution/dispatch/Variants.h"
#include "convolution/plan/Plan.h"
#include "tests/convolution/Compare.h"
#include "tests/convolution/RouteEdges.h"

namespace {

using namespace orvane;

__attribute__((section("__libfuzzer_extra_counters"))) std::uint8_t gFeatures[512];

void Feature(std::size_t index) {
    std::uint8_t& counter = gFeatures[index % sizeof gFeatures];
    if (counter != 0xFF) ++counter;
}

std::size_t MagnitudeClass(std::int64_t value) {
    const std::int64_t magnitude = value < 0 ? -value : value;
    return magnitude == 0       ? 0
           : magnitude <= 4     ? 1
           : magnitude <= 128   ? 2
           : magnitude <= 32767 ? 3
                                : 4;
}

// Describes a drawn kernel call: family 0..3, then classes of taps, divisor route, bias and
// shift, each in its own range of counters.
void KernelFeatures(std::size_t family, std::span<const std::int32_t> taps, std::int32_t route,
                    std::int32_t bias, std::int32_t shift, bool ring) {
    std::size_t largest = 0;
    for (const std::int32_t t : taps) largest = std::max(largest, MagnitudeClass(t));
    const std::size_t base = 64 + family * 96;
    Feature(base + largest);
    Feature(base + 8 +
            static_cast<std::size_t>(route == -2   ? 0
                                     : route == -1 ? 1
                                     : route == 0  ? 2
                                                   : 3));
    Feature(base + 16 + MagnitudeClass(bias));
    Feature(base + 24 +
            static_cast<std::size_t>(shift < 0    ? 0
                                     : shift == 0 ? 1
                                     : shift < 16 ? 2
                                     : shift < 32 ? 3
                                                  : 4));
    Feature(base + 32 + (ring ? 1 : 0));
    std::size_t negative = 0;
    for (const std::int32_t t : taps) negative += t < 0 ? 1 : 0;
    Feature(base + 40 + std::min<std::size_t>(negative, 49) / 4);
}

// Wide enough for the widest vectors (16 pixels) plus a border and a ragged tail.
constexpr std::int32_t kMaxWidth = 72;
constexpr std::int32_t kMaxHeight = 16;

struct Result {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<TColor32> pixels;
    int notifications = 0;

    testing::TImage Image() const { return {width, height, pixels}; }
};

Result Snapshot(const TBitmap32& bitmap, int notifications = 0) {
    return {bitmap.Width(),
            bitmap.Height(),
            {bitmap.Pixels().begin(), bitmap.Pixels().end()},
            notifications};
}

[[noreturn]] void Failure(const std::string& what) {
    std::fprintf(stderr, "FAILURE: %s\n", what.c_str());
    std::abort();
}

// Compares the pixels at distance `margin` or more from every edge (0: the whole image).
void ExpectSame(const Result& got, const Result& expected, const std::string& what,
                std::int32_t margin = 0) {
    const std::string difference = testing::Difference(expected.Image(), got.Image(), margin);
    if (!difference.empty()) Failure("MISMATCH: " + what + "; " + difference);
}

// What every filter owes its caller, whatever the kernel and arithmetic.
void ExpectFrame(const Result& got, const Result& source, std::int32_t kernelSize,
                 const std::string& what) {
    if (got.width != source.width || got.height != source.height) {
        ExpectSame(got, source, what + ": size");
    }
    if (got.notifications < 1) Failure(what + ": no change notification");
    if (source.width < kernelSize || source.height < kernelSize) {
        ExpectSame(got, source, what + ": too small to filter, must be a copy");
        if (got.notifications != 1) Failure(what + ": more than one notification for a copy");
        return;
    }
    const std::string changed = testing::BorderChange(source.Image(), got.Image(), kernelSize / 2);
    if (!changed.empty()) Failure("MISMATCH: " + what + ": " + changed);
}

// A small generator seeded from the input, so large images cost few input bytes.
class Xorshift {
  public:
    explicit Xorshift(std::uint64_t seed) : state_(seed | 1) {}
    std::uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 16);
    }

  private:
    std::uint64_t state_;
};

void DrawPixels(FuzzedDataProvider& data, TBitmap32& bitmap) {
    auto pixels = bitmap.Pixels();
    switch (data.ConsumeIntegralInRange(0, 3)) {
        case 0: {  // straight from the input's front, leaving half of it for the parameters
            const std::size_t wanted = pixels.size() * sizeof(TColor32);
            const std::vector<std::uint8_t> raw =
                data.ConsumeBytes<std::uint8_t>(std::min(wanted, data.remaining_bytes() / 2));
            std::fill(pixels.begin(), pixels.end(), TColor32{0});
            if (!raw.empty()) std::memcpy(pixels.data(), raw.data(), raw.size());
            break;
        }
        case 1: {  // one colour: the uniform-area cases
            const auto colour = data.ConsumeIntegral<std::uint32_t>();
            std::fill(pixels.begin(), pixels.end(), colour);
            break;
        }
        case 2: {  // channels at 0 or 255 only: the extremes saturate soonest
            Xorshift random(data.ConsumeIntegral<std::uint64_t>());
            for (TColor32& p : pixels) {
                const std::uint32_t bits = random.Next();
                p = 0;
                for (int c = 0; c < 4; ++c) p |= ((bits >> c) & 1u) * (0xFFu << (8 * c));
            }
            break;
        }
        default: {
            Xorshift random(data.ConsumeIntegral<std::uint64_t>());
            for (TColor32& p : pixels) p = random.Next();
        }
    }
}

std::int32_t DrawTap(FuzzedDataProvider& data) {
    static constexpr std::int32_t kSpecial[] = {std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max(),
                                                -32768,
                                                32767,
                                                65535,
                                                65536,
                                                129,
                                                -129,
                                                336000};
    switch (data.ConsumeIntegralInRange(0, 7)) {
        case 0:
        case 1:
        case 2:
        case 3:
            return data.ConsumeIntegralInRange(-4, 4);
        case 4:
            return data.ConsumeIntegralInRange(-128, 128);
        case 5:
            return data.ConsumeIntegralInRange(-32768, 32767);
        case 6:
            return data.ConsumeIntegral<std::int32_t>();
        default:
            return data.PickValueInArray(kSpecial);
    }
}

std::int32_t DrawDivisor(FuzzedDataProvider& data, std::span<const std::int32_t> taps) {
    switch (data.ConsumeIntegralInRange(0, 7)) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return static_cast<std::int32_t>(1u << data.ConsumeIntegralInRange(1, 30));
        case 3:
            return std::numeric_limits<std::int32_t>::min();
        case 4:
            return -1;
        case 5:
            return data.ConsumeIntegralInRange(-20, 20);
        case 6:
            return data.ConsumeIntegral<std::int32_t>();
        default: {  // the usual normalising divisor: the sum of the taps
            std::uint32_t sum = 0;
            for (const std::int32_t t : taps) sum += static_cast<std::uint32_t>(t);
            return static_cast<std::int32_t>(sum);
        }
    }
}

std::int32_t DrawBias(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange(0, 4)) {
        case 0:
        case 1:
            return 0;
        case 2:
            return data.ConsumeIntegralInRange(-300, 300);
        case 3:
            return data.ConsumeIntegralInRange(-70000, 70000);
        default:
            return data.ConsumeIntegral<std::int32_t>();
    }
}

std::int32_t DrawShift(FuzzedDataProvider& data) {
    // Mostly what a dispatcher passes; sometimes what a direct caller might.
    return data.ConsumeIntegralInRange(0, 7) != 0 ? data.ConsumeIntegralInRange(0, 31)
                                                  : data.ConsumeIntegralInRange(-40, 70);
}

// The state the destination is in before a call: the filters may only rely on their copy.
struct Destination {
    int kind = 0;  // 0 empty, 1 the source's size, 2 another size
    TColor32 fill = 0;
};

class Runner {
  public:
    Runner(const TBitmap32& source, Destination destination)
        : source_(source), sourceResult_(Snapshot(source)), destination_(destination) {}

    const Result& source() const noexcept { return sourceResult_; }
    const TBitmap32& sourceBitmap() const noexcept { return source_; }

    // Runs one call on a fresh destination and checks the frame.
    Result Run(const std::string& name, std::int32_t kernelSize,
               const std::function<void(TBitmap32&, const TBitmap32&)>& call) const {
        TBitmap32 destination;
        if (destination_.kind == 1) destination.Resize(source_.Width(), source_.Height());
        if (destination_.kind == 2) destination.Resize(source_.Width() + 1, 3);
        std::fill(destination.Pixels().begin(), destination.Pixels().end(), destination_.fill);
        int notifications = 0;
        destination.AddChangeObserver([&] { ++notifications; });
        call(destination, source_);
        Result result = Snapshot(destination, notifications);
        ExpectFrame(result, sourceResult_, kernelSize, name);
        return result;
    }

    // One bitmap as both source and destination gives what two bitmaps give.
    void RunInPlace(const std::string& name, const Result& expected,
                    const std::function<void(TBitmap32&, const TBitmap32&)>& call) const {
        TBitmap32 both;
        both.CopyFrom(source_);
        call(both, both);
        ExpectSame(Snapshot(both), expected, name + " with one bitmap as both");
    }

  private:
    const TBitmap32& source_;
    Result sourceResult_;
    Destination destination_;
};

// Every target with a table built for it, once per process.
struct TargetTable {
    TTarget target;
    std::string name;
    TVariantTable table;
};
const std::vector<TargetTable>& Targets() {
    static const std::vector<TargetTable> targets = [] {
        std::vector<TargetTable> all;
        for (const TTarget target : EverySupportedTarget()) {
            all.push_back({target, TargetName(target), VariantTableFor(target)});
        }
        return all;
    }();
    return targets;
}

// The slot the dispatchers pick: none (unit), the shift, or -1 for divide.
std::int32_t DispatchShift(std::int32_t divisor, std::int32_t bias) {
    if (bias == 0 && divisor == 1) return -2;
    const auto pattern = static_cast<std::uint32_t>(divisor);
    const std::int32_t high = pattern == 0 ? 0 : 31 - std::countl_zero(pattern);
    const std::int32_t low = pattern == 0 ? 0 : std::countr_zero(pattern);
    return high == low ? high : -1;
}

bool FitsInt16(std::int64_t value) {
    return value >= -32768 && value <= 32767;
}

// Taps small enough that no lane product or partial sum can wrap or saturate.
bool LanesCannotOverflow(std::span<const std::int32_t> taps) {
    std::int64_t magnitude = 0;
    for (const std::int32_t t : taps) magnitude += t < 0 ? -std::int64_t{t} : std::int64_t{t};
    return magnitude <= 128;
}

bool AllNonNegative(std::span<const std::int32_t> taps) {
    return std::all_of(taps.begin(), taps.end(), [](std::int32_t t) { return t >= 0; });
}

// Non-negative taps whose sum over channel values of 255 stays below 2^31.
bool SumsStayNonNegative(std::span<const std::int32_t> taps) {
    if (!AllNonNegative(taps)) return false;
    std::int64_t sum = 0;
    for (const std::int32_t t : taps) sum += t;
    return sum * 255 < (std::int64_t{1} << 31);
}

// What differs between the 3x3 and the 5x5 family, for the one fuzzing routine of both.
template <int N>
struct Square;

template <>
struct Square<3> {
    using Kernel = TConvolutionKernel3x3;
    static constexpr std::size_t kFamily = 0;
    static constexpr auto kUnitEmulation = &Convolve3x3UnitLaneEmulation;
    static constexpr auto kShiftEmulation = &Convolve3x3ShiftLaneEmulation;
    static constexpr auto kUnitPlain = &Convolve3x3UnitPlain;
    static constexpr auto kShiftPlain = &Convolve3x3ShiftPlain;
    static constexpr auto kDivide = &Convolve3x3Divide;
    static constexpr auto kUnitSlot = &TVariantTable::Convolve3x3UnitProc;
    static constexpr auto kShiftSlot = &TVariantTable::Convolve3x3ShiftProc;
    static constexpr auto kDivideSlot = &TVariantTable::Convolve3x3DivideProc;
    static void Dispatch(const TVariantTable& table, TBitmap32& d, const TBitmap32& s,
                         const Kernel& k, std::int32_t tapCount, std::int32_t bias) {
        Convolve3x3(table, d, s, k, tapCount, bias);
    }
};

template <>
struct Square<5> {
    using Kernel = TConvolutionKernel5x5;
    static constexpr std::size_t kFamily = 1;
    static constexpr auto kUnitEmulation = &Convolve5x5UnitLaneEmulation;
    static constexpr auto kShiftEmulation = &Convolve5x5ShiftLaneEmulation;
    static constexpr auto kUnitPlain = &Convolve5x5UnitPlain;
    static constexpr auto kShiftPlain = &Convolve5x5ShiftPlain;
    static constexpr auto kDivide = &Convolve5x5Divide;
    static constexpr auto kUnitSlot = &TVariantTable::Convolve5x5UnitProc;
    static constexpr auto kShiftSlot = &TVariantTable::Convolve5x5ShiftProc;
    static constexpr auto kDivideSlot = &TVariantTable::Convolve5x5DivideProc;
    static void Dispatch(const TVariantTable& table, TBitmap32& d, const TBitmap32& s,
                         const Kernel& k, std::int32_t tapCount, std::int32_t bias) {
        Convolve5x5(table, d, s, k, tapCount, bias);
    }
};

// Each kernel row's sum is shifted on its own in the 5x5 lanes: 0 to 4 below the plain value
// where nothing saturates.
void ExpectRowShiftsBelowPlain(const Result& lanes, const Result& plain) {
    for (std::size_t i = 0; i < lanes.pixels.size(); ++i) {
        for (int c = 0; c < 32; c += 8) {
            const int below = static_cast<int>((plain.pixels[i] >> c) & 0xFFu) -
                              static_cast<int>((lanes.pixels[i] >> c) & 0xFFu);
            if (below < 0 || below > 4) {
                Failure("5x5 shift: lanes 0 to 4 below plain at pixel " + std::to_string(i));
            }
        }
    }
}

// The 3x3 family, or the 5x5 with, sometimes, a zero outer ring: then it must act as the 3x3
// inside it.
template <int N>
void FuzzSquare(FuzzedDataProvider& data, const Runner& runner) {
    using F = Square<N>;
    using Kernel = typename F::Kernel;
    constexpr std::int32_t kTaps = N * N;
    const std::string family = N == 3 ? "3x3" : "5x5";
    Kernel kernel{};
    const bool ring = N == 5 && data.ConsumeBool();
    for (std::size_t i = 0; i < kernel.taps.size(); ++i) {
        const bool outer = i / N == 0 || i / N == N - 1 || i % N == 0 || i % N == N - 1;
        kernel.taps[i] = ring && outer ? 0 : DrawTap(data);
    }
    kernel.divisor = DrawDivisor(data, kernel.taps);
    const std::int32_t bias = DrawBias(data);
    const std::int32_t shift = DrawShift(data);
    const std::int32_t tapCount = data.ConsumeBool() ? kTaps : data.ConsumeIntegral<std::int32_t>();
    const auto preset = N == 5 ? data.ConsumeIntegral<std::uint8_t>() : std::uint8_t{0};
    KernelFeatures(F::kFamily, kernel.taps, DispatchShift(kernel.divisor, bias), bias, shift, ring);

    const auto run = [&](const std::string& what, auto call) {
        return runner.Run(family + " " + what, N, call);
    };
    // The references: the lane emulation and the scalar plain code.
    const Result laneUnit = run("unit emulation", [&](auto& d, const auto& s) {
        F::kUnitEmulation(d, s, kernel, tapCount);
    });
    const Result laneShift = run("shift emulation", [&](auto& d, const auto& s) {
        F::kShiftEmulation(d, s, kernel, tapCount, shift, bias);
    });
    const Result plainUnit =
        run("unit plain", [&](auto& d, const auto& s) { F::kUnitPlain(d, s, kernel, tapCount); });
    const Result plainShift = run("shift plain", [&](auto& d, const auto& s) {
        F::kShiftPlain(d, s, kernel, tapCount, shift, bias);
    });
    const Result divide =
        run("divide", [&](auto& d, const auto& s) { F::kDivide(d, s, kernel, tapCount, bias); });

    // What the dispatcher must give in each kind, from the references.
    const std::int32_t route = DispatchShift(kernel.divisor, bias);
    const auto dispatched = [&](bool lanes) {
        return run("dispatch reference", [&](auto& d, const auto& s) {
            if (route == -2) {
                lanes ? F::kUnitEmulation(d, s, kernel, tapCount)
                      : F::kUnitPlain(d, s, kernel, tapCount);
            } else if (route >= 0) {
                lanes ? F::kShiftEmulation(d, s, kernel, tapCount, route, bias)
                      : F::kShiftPlain(d, s, kernel, tapCount, route, bias);
            } else {
                F::kDivide(d, s, kernel, tapCount, bias);
            }
        });
    };
    const Result laneDispatch = dispatched(true);
    const Result plainDispatch = dispatched(false);

    // Plain forms among themselves.
    ExpectSame(run("shift plain 0 0",
                   [&](auto& d, const auto& s) { F::kShiftPlain(d, s, kernel, tapCount, 0, 0); }),
               plainUnit, family + ": unit plain = shift plain by 0 without bias");
    Kernel byOne = kernel;
    byOne.divisor = 1;
    ExpectSame(
        run("shift plain 0 bias",
            [&](auto& d, const auto& s) { F::kShiftPlain(d, s, kernel, tapCount, 0, bias); }),
        run("divide by 1",
            [&](auto& d, const auto& s) { F::kDivide(d, s, byOne, tapCount, bias); }),
        family + ": shift plain by 0 = divide by 1, same bias");
    if (shift >= 0 && shift <= 30 && SumsStayNonNegative(kernel.taps)) {
        Kernel byPower = kernel;
        byPower.divisor = std::int32_t{1} << shift;
        ExpectSame(run("divide by 2^shift",
                       [&](auto& d, const auto& s) { F::kDivide(d, s, byPower, tapCount, bias); }),
                   plainShift, family + ": divide by 2^k = shift plain by k for non-negative sums");
    }
    // Lanes against plain where nothing can wrap or saturate.
    if (LanesCannotOverflow(kernel.taps)) {
        ExpectSame(laneUnit, plainUnit, family + " unit: lanes = plain for small taps");
        if (N == 3 && FitsInt16(bias) && shift >= 0 && shift <= 31 &&
            (shift == 0 || AllNonNegative(kernel.taps))) {
            ExpectSame(laneShift, plainShift, family + " shift: lanes = plain for small taps");
        }
        if (N == 5 && FitsInt16(bias) && shift >= 0 && shift < 16 && AllNonNegative(kernel.taps)) {
            ExpectRowShiftsBelowPlain(laneShift, plainShift);
        }
    }
    if constexpr (N == 5) {
        if (ring) {
            TConvolutionKernel3x3 inner{};
            for (std::size_t i = 0; i < 9; ++i) {
                inner.taps[i] = kernel.taps[(i / 3 + 1) * 5 + i % 3 + 1];
            }
            inner.divisor = kernel.divisor;
            const auto inside = [&](const std::string& what, const Result& got, auto call) {
                ExpectSame(got, runner.Run(what, 3, call), "5x5 with a zero ring = 3x3: " + what,
                           2);
            };
            inside("unit emulation", laneUnit,
                   [&](auto& d, const auto& s) { Convolve3x3UnitLaneEmulation(d, s, inner, 9); });
            inside("unit plain", plainUnit,
                   [&](auto& d, const auto& s) { Convolve3x3UnitPlain(d, s, inner, 9); });
            inside("shift plain", plainShift, [&](auto& d, const auto& s) {
                Convolve3x3ShiftPlain(d, s, inner, 9, shift, bias);
            });
            inside("divide", divide,
                   [&](auto& d, const auto& s) { Convolve3x3Divide(d, s, inner, 9, bias); });
        }
    }

    // Every target: its slots against the references of its kind, its dispatcher, and one
    // bitmap as both.
    for (const TargetTable& t : Targets()) {
        const bool packed = t.target.kind == TFormKind::kPacked;
        const std::string name = family + " on " + t.name;
        const auto unit = t.table.*F::kUnitSlot;
        const auto shiftSlot = t.table.*F::kShiftSlot;
        const auto divideSlot = t.table.*F::kDivideSlot;
        ExpectSame(runner.Run(name + " unit slot", N,
                              [&](auto& d, const auto& s) { unit(d, s, kernel, tapCount); }),
                   packed ? laneUnit : plainUnit, name + ": unit slot");
        ExpectSame(runner.Run(name + " shift slot", N,
                              [&](auto& d, const auto& s) {
                                  shiftSlot(d, s, kernel, tapCount, shift, bias);
                              }),
                   packed ? laneShift : plainShift, name + ": shift slot");
        ExpectSame(
            runner.Run(name + " divide slot", N,
                       [&](auto& d, const auto& s) { divideSlot(d, s, kernel, tapCount, bias); }),
            divide, name + ": divide slot = scalar");
        const auto viaDispatcher = [&](auto& d, const auto& s) {
            F::Dispatch(t.table, d, s, kernel, tapCount, bias);
        };
        const Result result = runner.Run(name + " dispatcher", N, viaDispatcher);
        ExpectSame(result, packed ? laneDispatch : plainDispatch, name + ": dispatcher");
        runner.RunInPlace(name + " dispatcher", result, viaDispatcher);
    }

    if constexpr (N == 5) {
        // Presets: the low seven bits pick the record; a number past the catalogue is refused
        // before the destination is touched.
        const unsigned record = preset & 0x7Fu;
        TBitmap32 untouched;
        untouched.Resize(2, 2);
        std::fill(untouched.Pixels().begin(), untouched.Pixels().end(), TColor32{0x5A5A5A5Au});
        try {
            ConvolvePreset5x5(untouched, runner.sourceBitmap(), preset, bias);
            if (record >= Filters5x5.size()) {
                Failure("5x5 preset " + std::to_string(record) + " accepted");
            }
            ExpectSame(Snapshot(untouched),
                       runner.Run("5x5 preset reference", 5,
                                  [&](auto& d, const auto& s) {
                                      Convolve5x5(d, s, Filters5x5[record], 25, bias);
                                  }),
                       "5x5 preset " + std::to_string(preset));
        } catch (const EConvolutionError&) {
            if (record < Filters5x5.size()) {
                Failure("5x5 preset " + std::to_string(record) + " refused");
            }
            ExpectSame(Snapshot(untouched), Result{2, 2, std::vector<TColor32>(4, 0x5A5A5A5Au)},
                       "a refused preset touched the destination");
        }
    }
}

void FuzzFixed(FuzzedDataProvider& data, const Runner& runner) {
    const bool blur = data.ConsumeBool();
    const std::string what = blur ? "Gaussian blur" : "sharpen";
    const TBitmapProc emulation = blur ? &GaussianBlurLaneEmulation : &SharpenLaneEmulation;
    const TBitmapProc plainRoutine = blur ? &GaussianBlurPlain : &SharpenPlain;

    const Result reference = runner.Run(what + " emulation", 3, emulation);
    // Both kinds give identical images.
    ExpectSame(runner.Run(what + " plain", 3, plainRoutine), reference, what + ": plain = lanes");
    for (const TargetTable& t : Targets()) {
        const std::string name = what + " on " + t.name;
        const TBitmapProc slot = blur ? t.table.GaussianBlurProc : t.table.SharpenProc;
        const Result viaSlot = runner.Run(name + " slot", 3, slot);
        ExpectSame(viaSlot, reference, name + ": slot");
        runner.RunInPlace(name + " slot", viaSlot, slot);
    }
}

// 7x7 and the colour distances: one plain routine, and one value whatever the form.
void Fuzz7x7(FuzzedDataProvider& data, const Runner& runner) {
    TConvolutionKernel7x7 kernel{};
    const bool ring = data.ConsumeBool();
    for (std::size_t i = 0; i < kernel.taps.size(); ++i) {
        const bool outer = i / 7 == 0 || i / 7 == 6 || i % 7 == 0 || i % 7 == 6;
        kernel.taps[i] = ring && outer ? 0 : DrawTap(data);
    }
    kernel.divisor = DrawDivisor(data, kernel.taps);
    const std::int32_t bias = DrawBias(data);
    const std::int32_t tapCount = data.ConsumeBool() ? 49 : data.ConsumeIntegral<std::int32_t>();
    KernelFeatures(3, kernel.taps, DispatchShift(kernel.divisor, bias), bias, 0, ring);

    const Result result = runner.Run("7x7 divide", 7, [&](auto& d, const auto& s) {
        Convolve7x7Divide(d, s, kernel, tapCount, bias);
    });
    for (const TargetTable& t : Targets()) {
        const auto slot = [&](auto& d, const auto& s) {
            t.table.Convolve7x7DivideProc(d, s, kernel, tapCount, bias);
        };
        ExpectSame(runner.Run("7x7 slot on " + t.name, 7, slot), result,
                   "7x7 on " + t.name + ": slot = scalar");
        runner.RunInPlace("7x7 slot on " + t.name, result, slot);
    }
    if (ring) {
        TConvolutionKernel5x5 inner{};
        for (std::size_t i = 0; i < 25; ++i) {
            inner.taps[i] = kernel.taps[(i / 5 + 1) * 7 + i % 5 + 1];
        }
        inner.divisor = kernel.divisor;
        ExpectSame(
            result,
            runner.Run("5x5 divide inside 7x7", 5,
                       [&](auto& d, const auto& s) { Convolve5x5Divide(d, s, inner, 25, bias); }),
            "7x7 with a zero ring = 5x5 divide", 3);
    }

    const auto first = data.ConsumeIntegral<std::uint32_t>();
    const auto second = data.ConsumeIntegral<std::uint32_t>();
    const std::int32_t squared = ColorDistanceSqPlain(first, second);
    const std::int32_t absolute = ColorDistanceAbsPlain(first, second);
    if (squared < 0 || squared > 260100 || absolute < 0 || absolute > 1020) {
        Failure("colour distances of " + std::to_string(first) + " and " + std::to_string(second));
    }
    for (const TargetTable& t : Targets()) {
        if (t.table.ColorDistanceSqProc(first, second) != squared ||
            t.table.ColorDistanceAbsProc(first, second) != absolute) {
            Failure("colour distances on " + t.name + " of " + std::to_string(first) + " and " +
                    std::to_string(second));
        }
    }
}

// The cases of every slot at the edges of its routes, generated once.
const std::vector<std::vector<testing::TEdgeCase>>& EdgeCasesOfEverySlot() {
    static const std::vector<std::vector<testing::TEdgeCase>> cases = [] {
        std::vector<std::vector<testing::TEdgeCase>> all;
        for (const testing::TEdgeSlot slot : testing::kEdgeSlots) {
            all.push_back(testing::EdgeCases(slot, plan::BodiesFor(HWY_AVX2)));
        }
        return all;
    }();
    return cases;
}

std::int32_t WrappingAdd(std::int32_t value, std::int32_t step) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) +
                                     static_cast<std::uint32_t>(step));
}

// A slot, a route of those its cases take (each route alike, however many cases it has), one of
// that route's cases, sometimes a step off (a tap, the bias, the shift or the divisor), on the
// drawn image or on one of the edge images at a drawn size; every target against the reference
// of its kind.
void FuzzEdges(FuzzedDataProvider& data, const TBitmap32& drawn, Destination destination) {
    const auto& everySlot = EdgeCasesOfEverySlot();
    const std::size_t slot = data.ConsumeIntegralInRange<std::size_t>(0, everySlot.size() - 1);
    const std::vector<testing::TEdgeCase>& cases = everySlot[slot];
    std::vector<plan::TRoute> routes;
    for (const testing::TEdgeCase& c : cases) {
        if (std::find(routes.begin(), routes.end(), c.route) == routes.end()) {
            routes.push_back(c.route);
        }
    }
    const plan::TRoute route =
        routes[data.ConsumeIntegralInRange<std::size_t>(0, routes.size() - 1)];
    std::vector<std::size_t> ofRoute;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].route == route) ofRoute.push_back(i);
    }
    testing::TEdgeCase c =
        cases[ofRoute[data.ConsumeIntegralInRange<std::size_t>(0, ofRoute.size() - 1)]];
    const int step = data.ConsumeIntegralInRange(0, 4);
    const std::int32_t delta = data.ConsumeIntegralInRange(-2, 2);
    switch (step) {
        case 1: {
            std::int32_t& tap =
                c.taps[data.ConsumeIntegralInRange<std::size_t>(0, c.taps.size() - 1)];
            tap = WrappingAdd(tap, delta);
            break;
        }
        case 2:
            c.bias = WrappingAdd(c.bias, delta);
            break;
        case 3:
            c.shift = WrappingAdd(c.shift, delta);
            break;
        case 4:
            c.divisor = WrappingAdd(c.divisor, delta);
            break;
        default:
            break;
    }
    Feature(408 + slot);
    Feature(420 + static_cast<std::size_t>(route));
    Feature(438 + static_cast<std::size_t>(step));

    const int n = testing::KernelSizeOf(c.slot);
    TBitmap32 source;
    const int image = data.ConsumeIntegralInRange(0, 2);
    if (image == 0) {
        source.CopyFrom(drawn);
    } else {
        testing::MakeEdgeImage(
            c, image == 1 ? testing::TEdgeImage::kEnds : testing::TEdgeImage::kBlackAndRandom,
            data.ConsumeIntegralInRange(1, kMaxWidth), data.ConsumeIntegralInRange(1, kMaxHeight),
            data.ConsumeIntegral<std::uint32_t>(), source);
    }
    const Runner runner(source, destination);
    const std::string name(testing::EdgeSlotName(c.slot));
    Result references[2];
    for (const TargetTable& t : Targets()) {
        if (t.target.width != 0) continue;
        references[t.target.kind == TFormKind::kPacked ? 0 : 1] =
            runner.Run(name + " on " + t.name, n,
                       [&](auto& d, const auto& s) { testing::RunEdgeCase(t.table, c, d, s); });
    }
    for (const TargetTable& t : Targets()) {
        if (t.target.width == 0) continue;
        const Result result = runner.Run(name + " on " + t.name, n, [&](auto& d, const auto& s) {
            testing::RunEdgeCase(t.table, c, d, s);
        });
        ExpectSame(result, references[t.target.kind == TFormKind::kPacked ? 0 : 1],
                   testing::Describe(c) + " on " + t.name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const int family = data.ConsumeIntegralInRange(0, 4);
    const std::int32_t bandRows = data.ConsumeIntegralInRange(0, 8);
    const TBandScope bands(bandRows);
    Feature(444 + static_cast<std::size_t>(bandRows));
    const std::int32_t threads = data.ConsumeIntegralInRange(1, 4);
    const TThreadScope threadScope(threads);
    Feature(453 + static_cast<std::size_t>(threads));
    TBitmap32 source;
    source.Resize(data.ConsumeIntegralInRange(0, kMaxWidth),
                  data.ConsumeIntegralInRange(0, kMaxHeight));
    Destination destination;
    destination.kind = data.ConsumeIntegralInRange(0, 2);
    destination.fill = data.ConsumeIntegral<std::uint32_t>();
    DrawPixels(data, source);
    const auto sizeClass = [](std::int32_t size) -> std::size_t {
        return size < 8 ? static_cast<std::size_t>(size) : 8 + static_cast<std::size_t>(size) / 16;
    };
    Feature(static_cast<std::size_t>(family) * 3 + static_cast<std::size_t>(destination.kind));
    Feature(16 + sizeClass(source.Width()));
    Feature(32 + sizeClass(source.Height()));
    Feature(48 + static_cast<std::size_t>(source.Width() % 16));
    const Runner runner(source, destination);
    switch (family) {
        case 0:
            FuzzSquare<3>(data, runner);
            break;
        case 1:
            FuzzSquare<5>(data, runner);
            break;
        case 2:
            FuzzFixed(data, runner);
            break;
        case 3:
            Fuzz7x7(data, runner);
            break;
        default:
            FuzzEdges(data, source, destination);
    }
    return 0;
}
