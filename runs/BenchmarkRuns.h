// The twelve benchmark runs and their timed loop, shared by the window and the console
// benchmark so both time the same calls the same way under the same labels, in the order of
// the buttons on screen.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "convolution/dispatch/Routes.h"
#include "convolution/dispatch/Variants.h"
#include "platform/Bitmap32.h"

namespace orvane {

inline constexpr std::uint32_t kBenchmarkRepetitions = 100;

// The timed call. It looks up the source (item 0 of the list) itself, so the lookup falls
// inside the timed span. The window hands it the program's table; the console may hand it
// one built for another form.
using TBenchmarkCall = void (*)(const TVariantTable& table, TBitmap32& destination,
                                TBitmap32List& sources);

// The route the timed call takes through a table built for `form`, on a source that many pixels
// wide: the same kernel and bias as the call, asked of the library instead of read off the slot.
using TBenchmarkRoute = TCallRoute (*)(const TConvolutionForm& form, std::int32_t imageWidth);

struct TBenchmarkRun {
    int button;                // N of ButtonN / ButtonNClick
    std::string_view caption;  // the button's caption
    std::string_view group;    // "edge", "blur", "sharpness" or "5x5"
    bool copyFirst;            // copy the source into the destination before each call
    std::string_view label;    // starts the result line
    TBenchmarkCall call;
    TBenchmarkRoute route;  // nullptr for the runs that call a routine directly: no plan
    // What the call ends in: a slot of the table, or, for the runs that call a routine
    // directly, no slot and that routine's name.
    const TSlot* slot;
    std::string_view routine;
};

// Top to bottom as on screen: 1, 2, 3, 7, 5, 4, 6, 10, 11, 12, 8, 9.
std::span<const TBenchmarkRun> BenchmarkRuns() noexcept;
// The run of ButtonN; throws std::out_of_range for a number outside 1..12.
const TBenchmarkRun& BenchmarkRunForButton(int button);

// Unsigned 32-bit milliseconds that wrap; GetTickCount in the product.
using TTickSource = std::function<std::uint32_t()>;

// Told after each call how long it took on the steady clock, in nanoseconds, and how many
// calls are done (1 after the first).
using TCallObserver = std::function<void(std::int64_t callNs, std::uint32_t done)>;

struct TRunOptions {
    std::uint32_t repetitions = kBenchmarkRepetitions;  // 0 throws std::invalid_argument
    // For per-call times finer than the tick; without one the steady clock is not read.
    TCallObserver observer;
};

// Runs the call options.repetitions times, each after the untimed copy when the run asks for
// it, and returns the truncated average of the ticks spent in the calls. Sums wrap at 2^32 as
// the counter does. The steady clock is read inside the tick readings, so both time the same
// span; the observer is called outside it. Whatever the call or the observer throws ends the
// run and passes through.
std::uint32_t RunBenchmark(const TBenchmarkRun& run, TBitmap32& destination, TBitmap32List& sources,
                           const TTickSource& tick, const TVariantTable& table = VariantTable,
                           const TRunOptions& options = {});

// label, average in decimal, "ms": "Scanline=12ms".
std::string ResultLine(std::string_view label, std::uint32_t average);

}  // namespace orvane
