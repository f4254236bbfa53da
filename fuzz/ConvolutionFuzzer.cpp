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
//    one bitmap given as both source and destination gives what two bitmaps give.
// A mismatch prints what differed and aborts, which libFuzzer reports as a crash.
//
// The arithmetic has almost no branches, so coverage alone would not tell the fuzzer that a
// kernel with large taps is new; the classes of what was drawn are reported as extra counters,
// which libFuzzer treats like coverage.
#include <fuzzer/FuzzedDataProvider.h>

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

#include "convolution/Convolve3x3.h"
#include "convolution/Convolve5x5.h"
#include "convolution/Convolve7x7.h"
#include "convolution/Errors.h"
#include "convolution/GaussianBlur.h"
#include "convolution/Kernels.h"
#include "convolution/Lanes.h"
#include "convolution/Sharpen.h"
#include "convolution/Variants.h"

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

    TColor32 At(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

Result Snapshot(const TBitmap32& bitmap, int notifications = 0) {
    return {bitmap.Width(),
            bitmap.Height(),
            {bitmap.Pixels().begin(), bitmap.Pixels().end()},
            notifications};
}

[[noreturn]] void Mismatch(const std::string& what, const Result& got, const Result& expected,
                           std::int32_t x, std::int32_t y) {
    std::fprintf(stderr, "MISMATCH: %s; size %dx%d (expected %dx%d)", what.c_str(), got.width,
                 got.height, expected.width, expected.height);
    if (x >= 0) {
        std::fprintf(stderr, "; pixel (%d, %d) is 0x%08X, expected 0x%08X", x, y, got.At(x, y),
                     expected.At(x, y));
    }
    std::fprintf(stderr, "\n");
    std::abort();
}

[[noreturn]] void Failure(const std::string& what) {
    std::fprintf(stderr, "FAILURE: %s\n", what.c_str());
    std::abort();
}

// Compares the pixels at distance `margin` or more from every edge (0: the whole image).
void ExpectSame(const Result& got, const Result& expected, const std::string& what,
                std::int32_t margin = 0) {
    if (got.width != expected.width || got.height != expected.height) {
        Mismatch(what, got, expected, -1, -1);
    }
    for (std::int32_t y = margin; y < got.height - margin; ++y) {
        for (std::int32_t x = margin; x < got.width - margin; ++x) {
            if (got.At(x, y) != expected.At(x, y)) Mismatch(what, got, expected, x, y);
        }
    }
}

// What every filter owes its caller, whatever the kernel and arithmetic.
void ExpectFrame(const Result& got, const Result& source, std::int32_t kernelSize,
                 const std::string& what) {
    if (got.width != source.width || got.height != source.height) {
        Mismatch(what + ": size", got, source, -1, -1);
    }
    if (got.notifications < 1) Failure(what + ": no change notification");
    if (source.width < kernelSize || source.height < kernelSize) {
        ExpectSame(got, source, what + ": too small to filter, must be a copy");
        if (got.notifications != 1) Failure(what + ": more than one notification for a copy");
        return;
    }
    const std::int32_t border = kernelSize / 2;
    for (std::int32_t y = 0; y < got.height; ++y) {
        for (std::int32_t x = 0; x < got.width; ++x) {
            const bool inside =
                x >= border && x < got.width - border && y >= border && y < got.height - border;
            if (!inside && got.At(x, y) != source.At(x, y)) {
                Mismatch(what + ": border", got, source, x, y);
            }
        }
    }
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

const std::vector<LaneTarget>& LaneWidths() {
    static const std::vector<LaneTarget> widths = SupportedLaneTargets();
    return widths;
}

std::string Name(LaneTarget target) {
    return std::string(LaneTargetName(target));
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

void SelectForm(ConvolutionMode mode, LaneTarget lanes) {
    SelectConvolutionVariants({mode, lanes});
}

// Scalar plain code and emulated lanes: the references.
void SelectReferences() {
    SelectForm(ConvolutionMode::kMMX, LaneTarget::kEmulated);
}

void Fuzz3x3(FuzzedDataProvider& data, const Runner& runner) {
    TConvolutionKernel3x3 kernel{};
    for (std::int32_t& t : kernel.taps) t = DrawTap(data);
    kernel.divisor = DrawDivisor(data, kernel.taps);
    const std::int32_t bias = DrawBias(data);
    const std::int32_t shift = DrawShift(data);
    const std::int32_t tapCount = data.ConsumeBool() ? 9 : data.ConsumeIntegral<std::int32_t>();
    KernelFeatures(0, kernel.taps, DispatchShift(kernel.divisor, bias), bias, shift, false);

    SelectReferences();
    const Result laneUnit = runner.Run("3x3 unit emulation", 3, [&](auto& d, const auto& s) {
        Convolve3x3UnitLaneEmulation(d, s, kernel, tapCount);
    });
    const Result laneShift = runner.Run("3x3 shift emulation", 3, [&](auto& d, const auto& s) {
        Convolve3x3ShiftLaneEmulation(d, s, kernel, tapCount, shift, bias);
    });
    const Result plainUnit = runner.Run("3x3 unit plain", 3, [&](auto& d, const auto& s) {
        Convolve3x3UnitPlain(d, s, kernel, tapCount);
    });
    const Result plainShift = runner.Run("3x3 shift plain", 3, [&](auto& d, const auto& s) {
        Convolve3x3ShiftPlain(d, s, kernel, tapCount, shift, bias);
    });
    const Result divide = runner.Run("3x3 divide", 3, [&](auto& d, const auto& s) {
        Convolve3x3Divide(d, s, kernel, tapCount, bias);
    });

    // What the dispatcher must give in each mode, from the reference routines.
    const std::int32_t route = DispatchShift(kernel.divisor, bias);
    const auto dispatched = [&](bool lanes) {
        return runner.Run("3x3 dispatch reference", 3, [&](auto& d, const auto& s) {
            if (route == -2) {
                lanes ? Convolve3x3UnitLaneEmulation(d, s, kernel, tapCount)
                      : Convolve3x3UnitPlain(d, s, kernel, tapCount);
            } else if (route >= 0) {
                lanes ? Convolve3x3ShiftLaneEmulation(d, s, kernel, tapCount, route, bias)
                      : Convolve3x3ShiftPlain(d, s, kernel, tapCount, route, bias);
            } else {
                Convolve3x3Divide(d, s, kernel, tapCount, bias);
            }
        });
    };
    const Result laneDispatch = dispatched(true);
    const Result plainDispatch = dispatched(false);

    // Plain forms among themselves.
    ExpectSame(runner.Run("3x3 shift plain 0 0", 3,
                          [&](auto& d, const auto& s) {
                              Convolve3x3ShiftPlain(d, s, kernel, tapCount, 0, 0);
                          }),
               plainUnit, "3x3: unit plain = shift plain by 0 without bias");
    TConvolutionKernel3x3 byOne = kernel;
    byOne.divisor = 1;
    ExpectSame(
        runner.Run("3x3 shift plain 0 bias", 3,
                   [&](auto& d, const auto& s) {
                       Convolve3x3ShiftPlain(d, s, kernel, tapCount, 0, bias);
                   }),
        runner.Run("3x3 divide by 1", 3,
                   [&](auto& d, const auto& s) { Convolve3x3Divide(d, s, byOne, tapCount, bias); }),
        "3x3: shift plain by 0 = divide by 1, same bias");
    if (shift >= 0 && shift <= 30 && SumsStayNonNegative(kernel.taps)) {
        TConvolutionKernel3x3 byPower = kernel;
        byPower.divisor = std::int32_t{1} << shift;
        ExpectSame(runner.Run("3x3 divide by 2^shift", 3,
                              [&](auto& d, const auto& s) {
                                  Convolve3x3Divide(d, s, byPower, tapCount, bias);
                              }),
                   plainShift, "3x3: divide by 2^k = shift plain by k for non-negative sums");
    }
    // Lanes against plain where nothing can wrap or saturate.
    if (LanesCannotOverflow(kernel.taps)) {
        ExpectSame(laneUnit, plainUnit, "3x3 unit: lanes = plain for small taps");
        if (FitsInt16(bias) && shift >= 0 && shift <= 31 &&
            (shift == 0 || AllNonNegative(kernel.taps))) {
            ExpectSame(laneShift, plainShift, "3x3 shift: lanes = plain for small taps");
        }
    }

    for (const LaneTarget width : LaneWidths()) {
        const std::string name = "3x3 on " + Name(width);
        const TLaneRoutines routines = LaneRoutinesFor(width);
        ExpectSame(runner.Run(name + " unit slot", 3,
                              [&](auto& d, const auto& s) {
                                  routines.convolve3x3Unit(d, s, kernel, tapCount);
                              }),
                   laneUnit, name + ": unit lanes = emulation");
        ExpectSame(runner.Run(name + " shift slot", 3,
                              [&](auto& d, const auto& s) {
                                  routines.convolve3x3Shift(d, s, kernel, tapCount, shift, bias);
                              }),
                   laneShift, name + ": shift lanes = emulation");

        SelectForm(ConvolutionMode::kMMX, width);
        const auto viaDispatcher = [&](auto& d, const auto& s) {
            Convolve3x3(d, s, kernel, tapCount, bias);
        };
        const Result lanes = runner.Run(name + " dispatcher", 3, viaDispatcher);
        ExpectSame(lanes, laneDispatch, name + ": dispatcher");
        runner.RunInPlace(name + " dispatcher", lanes, viaDispatcher);
        // The plain routines vectorised on this width.
        ExpectSame(runner.Run(name + " unit plain", 3,
                              [&](auto& d, const auto& s) {
                                  Convolve3x3UnitPlain(d, s, kernel, tapCount);
                              }),
                   plainUnit, name + ": vectorised unit plain = scalar");
        ExpectSame(runner.Run(name + " shift plain", 3,
                              [&](auto& d, const auto& s) {
                                  Convolve3x3ShiftPlain(d, s, kernel, tapCount, shift, bias);
                              }),
                   plainShift, name + ": vectorised shift plain = scalar");
        ExpectSame(runner.Run(name + " divide", 3,
                              [&](auto& d, const auto& s) {
                                  Convolve3x3Divide(d, s, kernel, tapCount, bias);
                              }),
                   divide, name + ": divide = scalar");
    }
    SelectForm(ConvolutionMode::kPlain, LaneTarget::kEmulated);
    const auto viaDispatcher = [&](auto& d, const auto& s) {
        Convolve3x3(d, s, kernel, tapCount, bias);
    };
    const Result plain = runner.Run("3x3 plain dispatcher", 3, viaDispatcher);
    ExpectSame(plain, plainDispatch, "3x3 plain mode: dispatcher");
    runner.RunInPlace("3x3 plain dispatcher", plain, viaDispatcher);
}

// Kernel 5x5 with, sometimes, a zero outer ring: then it must act as the 3x3 inside it.
void Fuzz5x5(FuzzedDataProvider& data, const Runner& runner) {
    TConvolutionKernel5x5 kernel{};
    const bool ring = data.ConsumeBool();
    for (std::size_t i = 0; i < kernel.taps.size(); ++i) {
        const bool outer = i / 5 == 0 || i / 5 == 4 || i % 5 == 0 || i % 5 == 4;
        kernel.taps[i] = ring && outer ? 0 : DrawTap(data);
    }
    kernel.divisor = DrawDivisor(data, kernel.taps);
    const std::int32_t bias = DrawBias(data);
    const std::int32_t shift = DrawShift(data);
    const std::int32_t tapCount = data.ConsumeBool() ? 25 : data.ConsumeIntegral<std::int32_t>();
    const auto preset = data.ConsumeIntegral<std::uint8_t>();
    KernelFeatures(1, kernel.taps, DispatchShift(kernel.divisor, bias), bias, shift, ring);

    SelectReferences();
    const Result laneUnit = runner.Run("5x5 unit emulation", 5, [&](auto& d, const auto& s) {
        Convolve5x5UnitLaneEmulation(d, s, kernel, tapCount);
    });
    const Result laneShift = runner.Run("5x5 shift emulation", 5, [&](auto& d, const auto& s) {
        Convolve5x5ShiftLaneEmulation(d, s, kernel, tapCount, shift, bias);
    });
    const Result plainUnit = runner.Run("5x5 unit plain", 5, [&](auto& d, const auto& s) {
        Convolve5x5UnitPlain(d, s, kernel, tapCount);
    });
    const Result plainShift = runner.Run("5x5 shift plain", 5, [&](auto& d, const auto& s) {
        Convolve5x5ShiftPlain(d, s, kernel, tapCount, shift, bias);
    });
    const Result divide = runner.Run("5x5 divide", 5, [&](auto& d, const auto& s) {
        Convolve5x5Divide(d, s, kernel, tapCount, bias);
    });

    const std::int32_t route = DispatchShift(kernel.divisor, bias);
    const auto dispatched = [&](bool lanes) {
        return runner.Run("5x5 dispatch reference", 5, [&](auto& d, const auto& s) {
            if (route == -2) {
                lanes ? Convolve5x5UnitLaneEmulation(d, s, kernel, tapCount)
                      : Convolve5x5UnitPlain(d, s, kernel, tapCount);
            } else if (route >= 0) {
                lanes ? Convolve5x5ShiftLaneEmulation(d, s, kernel, tapCount, route, bias)
                      : Convolve5x5ShiftPlain(d, s, kernel, tapCount, route, bias);
            } else {
                Convolve5x5Divide(d, s, kernel, tapCount, bias);
            }
        });
    };
    const Result laneDispatch = dispatched(true);
    const Result plainDispatch = dispatched(false);

    ExpectSame(runner.Run("5x5 shift plain 0 0", 5,
                          [&](auto& d, const auto& s) {
                              Convolve5x5ShiftPlain(d, s, kernel, tapCount, 0, 0);
                          }),
               plainUnit, "5x5: unit plain = shift plain by 0 without bias");
    TConvolutionKernel5x5 byOne = kernel;
    byOne.divisor = 1;
    ExpectSame(
        runner.Run("5x5 shift plain 0 bias", 5,
                   [&](auto& d, const auto& s) {
                       Convolve5x5ShiftPlain(d, s, kernel, tapCount, 0, bias);
                   }),
        runner.Run("5x5 divide by 1", 5,
                   [&](auto& d, const auto& s) { Convolve5x5Divide(d, s, byOne, tapCount, bias); }),
        "5x5: shift plain by 0 = divide by 1, same bias");
    if (shift >= 0 && shift <= 30 && SumsStayNonNegative(kernel.taps)) {
        TConvolutionKernel5x5 byPower = kernel;
        byPower.divisor = std::int32_t{1} << shift;
        ExpectSame(runner.Run("5x5 divide by 2^shift", 5,
                              [&](auto& d, const auto& s) {
                                  Convolve5x5Divide(d, s, byPower, tapCount, bias);
                              }),
                   plainShift, "5x5: divide by 2^k = shift plain by k for non-negative sums");
    }
    if (LanesCannotOverflow(kernel.taps)) {
        ExpectSame(laneUnit, plainUnit, "5x5 unit: lanes = plain for small taps");
        // Each row sum is shifted on its own in the lanes: up to 4 below the plain value.
        if (FitsInt16(bias) && shift >= 0 && shift < 16 && AllNonNegative(kernel.taps)) {
            for (std::int32_t y = 0; y < laneShift.height; ++y) {
                for (std::int32_t x = 0; x < laneShift.width; ++x) {
                    const TColor32 lane = laneShift.At(x, y), plain = plainShift.At(x, y);
                    for (int c = 0; c < 32; c += 8) {
                        const int below = static_cast<int>((plain >> c) & 0xFFu) -
                                          static_cast<int>((lane >> c) & 0xFFu);
                        if (below < 0 || below > 4) {
                            Mismatch("5x5 shift: lanes 0 to 4 below plain", laneShift, plainShift,
                                     x, y);
                        }
                    }
                }
            }
        }
    }
    if (ring) {
        TConvolutionKernel3x3 inner{};
        for (std::size_t i = 0; i < 9; ++i)
            inner.taps[i] = kernel.taps[(i / 3 + 1) * 5 + i % 3 + 1];
        inner.divisor = kernel.divisor;
        const auto inside = [&](const std::string& what, const Result& got, auto call) {
            ExpectSame(got, runner.Run(what, 3, call), "5x5 with a zero ring = 3x3: " + what, 2);
        };
        inside("unit emulation", laneUnit,
               [&](auto& d, const auto& s) { Convolve3x3UnitLaneEmulation(d, s, inner, 9); });
        inside("unit plain", plainUnit,
               [&](auto& d, const auto& s) { Convolve3x3UnitPlain(d, s, inner, 9); });
        inside("shift plain", plainShift,
               [&](auto& d, const auto& s) { Convolve3x3ShiftPlain(d, s, inner, 9, shift, bias); });
        inside("divide", divide,
               [&](auto& d, const auto& s) { Convolve3x3Divide(d, s, inner, 9, bias); });
    }

    for (const LaneTarget width : LaneWidths()) {
        const std::string name = "5x5 on " + Name(width);
        const TLaneRoutines routines = LaneRoutinesFor(width);
        ExpectSame(runner.Run(name + " unit slot", 5,
                              [&](auto& d, const auto& s) {
                                  routines.convolve5x5Unit(d, s, kernel, tapCount);
                              }),
                   laneUnit, name + ": unit lanes = emulation");
        ExpectSame(runner.Run(name + " shift slot", 5,
                              [&](auto& d, const auto& s) {
                                  routines.convolve5x5Shift(d, s, kernel, tapCount, shift, bias);
                              }),
                   laneShift, name + ": shift lanes = emulation");

        SelectForm(ConvolutionMode::kMMX, width);
        const auto viaDispatcher = [&](auto& d, const auto& s) {
            Convolve5x5(d, s, kernel, tapCount, bias);
        };
        const Result lanes = runner.Run(name + " dispatcher", 5, viaDispatcher);
        ExpectSame(lanes, laneDispatch, name + ": dispatcher");
        runner.RunInPlace(name + " dispatcher", lanes, viaDispatcher);
        ExpectSame(runner.Run(name + " unit plain", 5,
                              [&](auto& d, const auto& s) {
                                  Convolve5x5UnitPlain(d, s, kernel, tapCount);
                              }),
                   plainUnit, name + ": vectorised unit plain = scalar");
        ExpectSame(runner.Run(name + " shift plain", 5,
                              [&](auto& d, const auto& s) {
                                  Convolve5x5ShiftPlain(d, s, kernel, tapCount, shift, bias);
                              }),
                   plainShift, name + ": vectorised shift plain = scalar");
        ExpectSame(runner.Run(name + " divide", 5,
                              [&](auto& d, const auto& s) {
                                  Convolve5x5Divide(d, s, kernel, tapCount, bias);
                              }),
                   divide, name + ": divide = scalar");
    }
    SelectForm(ConvolutionMode::kPlain, LaneTarget::kEmulated);
    const auto viaDispatcher = [&](auto& d, const auto& s) {
        Convolve5x5(d, s, kernel, tapCount, bias);
    };
    const Result plain = runner.Run("5x5 plain dispatcher", 5, viaDispatcher);
    ExpectSame(plain, plainDispatch, "5x5 plain mode: dispatcher");
    runner.RunInPlace("5x5 plain dispatcher", plain, viaDispatcher);

    // Presets: the low seven bits pick the record; a number past the catalogue is refused
    // before the destination is touched.
    const unsigned record = preset & 0x7Fu;
    TBitmap32 untouched;
    untouched.Resize(2, 2);
    std::fill(untouched.Pixels().begin(), untouched.Pixels().end(), TColor32{0x5A5A5A5Au});
    try {
        ConvolvePreset5x5(untouched, runner.sourceBitmap(), preset, bias);
        if (record >= Filters5x5.size())
            Failure("5x5 preset " + std::to_string(record) + " accepted");
        ExpectSame(Snapshot(untouched),
                   runner.Run("5x5 preset reference", 5,
                              [&](auto& d, const auto& s) {
                                  Convolve5x5(d, s, Filters5x5[record], 25, bias);
                              }),
                   "5x5 preset " + std::to_string(preset));
    } catch (const EConvolutionError&) {
        if (record < Filters5x5.size())
            Failure("5x5 preset " + std::to_string(record) + " refused");
        ExpectSame(Snapshot(untouched), Result{2, 2, std::vector<TColor32>(4, 0x5A5A5A5Au)},
                   "a refused preset touched the destination");
    }
}

void FuzzFixed(FuzzedDataProvider& data, const Runner& runner) {
    const bool blur = data.ConsumeBool();
    const char* what = blur ? "Gaussian blur" : "sharpen";
    const TBitmapProc emulation = blur ? &GaussianBlurLaneEmulation : &SharpenLaneEmulation;
    const TBitmapProc plainRoutine = blur ? &GaussianBlurPlain : &SharpenPlain;

    SelectReferences();
    const Result reference = runner.Run(std::string(what) + " emulation", 3, emulation);
    // Both forms give identical images.
    ExpectSame(runner.Run(std::string(what) + " plain", 3, plainRoutine), reference,
               std::string(what) + ": plain = lanes");
    for (const LaneTarget width : LaneWidths()) {
        const std::string name = std::string(what) + " on " + Name(width);
        const TLaneRoutines routines = LaneRoutinesFor(width);
        ExpectSame(runner.Run(name, 3, blur ? routines.gaussianBlur : routines.sharpen), reference,
                   name + ": lanes = emulation");
        SelectForm(ConvolutionMode::kMMX, width);
        const TBitmapProc slot = blur ? VariantTable.GaussianBlurProc : VariantTable.SharpenProc;
        const Result viaSlot = runner.Run(name + " slot", 3, slot);
        ExpectSame(viaSlot, reference, name + ": slot");
        runner.RunInPlace(name + " slot", viaSlot, slot);
        ExpectSame(runner.Run(name + " plain", 3, plainRoutine), reference,
                   name + ": vectorised plain = lanes");
    }
    SelectForm(ConvolutionMode::kPlain, LaneTarget::kEmulated);
    const TBitmapProc slot = blur ? VariantTable.GaussianBlurProc : VariantTable.SharpenProc;
    ExpectSame(runner.Run(std::string(what) + " plain slot", 3, slot), reference,
               std::string(what) + " plain mode: slot");
}

// 7x7 and the colour distances: plain only, one routine in both modes.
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

    SelectReferences();
    const auto direct = [&](auto& d, const auto& s) {
        Convolve7x7Divide(d, s, kernel, tapCount, bias);
    };
    const Result result = runner.Run("7x7 divide", 7, direct);
    runner.RunInPlace("7x7 divide", result, direct);
    for (const ConvolutionMode mode : {ConvolutionMode::kMMX, ConvolutionMode::kPlain}) {
        SelectForm(mode, LaneWidths().back());
        ExpectSame(runner.Run("7x7 slot", 7,
                              [&](auto& d, const auto& s) {
                                  VariantTable.Convolve7x7DivideProc(d, s, kernel, tapCount, bias);
                              }),
                   result, "7x7: slot = direct call");
    }
    if (ring) {
        TConvolutionKernel5x5 inner{};
        for (std::size_t i = 0; i < 25; ++i)
            inner.taps[i] = kernel.taps[(i / 5 + 1) * 7 + i % 5 + 1];
        inner.divisor = kernel.divisor;
        SelectReferences();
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
    if (squared != ColorDistanceSqMMX(first, second) ||
        absolute != ColorDistanceAbsMMX(first, second) || squared < 0 || squared > 260100 ||
        absolute < 0 || absolute > 1020) {
        Failure("colour distances of " + std::to_string(first) + " and " + std::to_string(second));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const int family = data.ConsumeIntegralInRange(0, 3);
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
    Feature(static_cast<std::size_t>(family) * 4 + static_cast<std::size_t>(destination.kind));
    Feature(16 + sizeClass(source.Width()));
    Feature(32 + sizeClass(source.Height()));
    Feature(48 + static_cast<std::size_t>(source.Width() % 16));
    const Runner runner(source, destination);
    switch (family) {
        case 0:
            Fuzz3x3(data, runner);
            break;
        case 1:
            Fuzz5x5(data, runner);
            break;
        case 2:
            FuzzFixed(data, runner);
            break;
        default:
            Fuzz7x7(data, runner);
    }
    return 0;
}
