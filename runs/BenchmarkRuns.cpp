/*
 * Holds the table of benchmark runs and the loop that times one of them. A caller takes a run from
 * the table, by walking the span or by button number, and hands it to RunBenchmark, which makes
 * the run's call between two tick readings and averages the differences; ResultLine then joins the
 * run's label and that average. The lambdas capture nothing, so they convert to plain function
 * pointers and the table can be constexpr. A run with a slot states its kernel and bias twice, in
 * call and in route, and the two must stay equal.
 */
#include "runs/BenchmarkRuns.h"

#include <array>
#include <chrono>
#include <stdexcept>

#include "convolution/Kernels.h"
#include "convolution/classic/MMXFixed.h"
#include "convolution/classic/PixelPtr.h"
#include "convolution/classic/Scanline.h"
#include "convolution/dispatch/Routes.h"
#include "convolution/dispatch/Variants.h"

namespace orvane {
namespace {

// Positions in Filters3x3, so they must follow any reordering of that table.
constexpr std::size_t kMeanRemoval = 6;  // "Mean removal high pass"
constexpr std::size_t kGaussian = 5;     // "Gaussian low pass"
constexpr std::size_t kHP1 = 7;          // "HP1 high pass"
// Preset numbers for ConvolvePreset5x5. The routes index Filters5x5 with the low seven bits, which
// leaves both as they are: 4 & 0x7F is 4.
constexpr std::uint8_t kPresetBlur = 1;
constexpr std::uint8_t kPresetLaplace = 4;

// clang-format off
constexpr std::array<TBenchmarkRun, 12> kRuns{{
    {1, "MMX", "edge", false, "MMX=",
     [](const TVariantTable&, TBitmap32& d, TBitmap32List& s) { ConvolveMMXFixed(s.Bitmap(0), d, 0); },
     nullptr, nullptr, "ConvolveMMXFixed"},
    {2, "Scanline", "edge", true, "Scanline=",
     [](const TVariantTable&, TBitmap32& d, TBitmap32List&) {
         // Only the destination is passed, so the routine finds the picture there just because
         // copyFirst is true for this run.
         ConvolveScanline(std::span(ScanlineKernel).first<9>(), 1, &d);
     },
     nullptr, nullptr, "ConvolveScanline"},
    {3, "PixelPtr", "edge", true, "PixelPtr=",
     [](const TVariantTable&, TBitmap32& d, TBitmap32List& s) { ConvolvePixelPtr(d, s.Bitmap(0), Filters3x3[kMeanRemoval], 9); },
     nullptr, nullptr, "ConvolvePixelPtr"},
    {7, "new MMX/PixelPtr", "edge", true, "new MMX/PiwelPtr=",
     [](const TVariantTable& t, TBitmap32& d, TBitmap32List& s) { Convolve3x3(t, d, s.Bitmap(0), Filters3x3[kMeanRemoval], 9, 0); },
     [](const TConvolutionForm& f, std::int32_t w) { return RouteOfConvolve3x3(f, Filters3x3[kMeanRemoval], 0, w); },
     &SlotNamed("Convolve3x3UnitProc"), ""},
    {5, "PixelPtr (original)", "blur", true, "Blur PixelPtr=",
     [](const TVariantTable&, TBitmap32& d, TBitmap32List& s) { ConvolvePixelPtr(d, s.Bitmap(0), Filters3x3[kGaussian], 9); },
     nullptr, nullptr, "ConvolvePixelPtr"},
    {4, "new MMX/PixelPtr", "blur", true, "Blur MMX/PPtr=",
     [](const TVariantTable& t, TBitmap32& d, TBitmap32List& s) { Convolve3x3(t, d, s.Bitmap(0), Filters3x3[kGaussian], 9, 0); },
     [](const TConvolutionForm& f, std::int32_t w) { return RouteOfConvolve3x3(f, Filters3x3[kGaussian], 0, w); },
     &SlotNamed("Convolve3x3ShiftProc"), ""},
    {6, "Gaussian Blur", "blur", true, "Gaussian Blur=",
     [](const TVariantTable& t, TBitmap32& d, TBitmap32List& s) { t.GaussianBlurProc(d, s.Bitmap(0)); },
     [](const TConvolutionForm& f, std::int32_t w) { return RouteOfGaussianBlur(f, w); },
     &SlotNamed("GaussianBlurProc"), ""},
    {10, "PixelPtr (original)", "sharpness", true, "Sharp PixelPtr=",
     [](const TVariantTable&, TBitmap32& d, TBitmap32List& s) { ConvolvePixelPtr(d, s.Bitmap(0), Filters3x3[kHP1], 9); },
     nullptr, nullptr, "ConvolvePixelPtr"},
    {11, "new MMX/PixelPtr", "sharpness", true, "Sharp MMX/PPtr=",
     [](const TVariantTable& t, TBitmap32& d, TBitmap32List& s) { Convolve3x3(t, d, s.Bitmap(0), Filters3x3[kHP1], 9, 0); },
     [](const TConvolutionForm& f, std::int32_t w) { return RouteOfConvolve3x3(f, Filters3x3[kHP1], 0, w); },
     &SlotNamed("Convolve3x3UnitProc"), ""},
    {12, "Sharpen", "sharpness", true, "Sharpness=",
     [](const TVariantTable& t, TBitmap32& d, TBitmap32List& s) { t.SharpenProc(d, s.Bitmap(0)); },
     [](const TConvolutionForm& f, std::int32_t w) { return RouteOfSharpen(f, w); },
     &SlotNamed("SharpenProc"), ""},
    {8, "Gaussian Blur", "5x5", true, "5x5 Blur=",
     [](const TVariantTable& t, TBitmap32& d, TBitmap32List& s) { ConvolvePreset5x5(t, d, s.Bitmap(0), kPresetBlur, 0); },
     [](const TConvolutionForm& f, std::int32_t w) { return RouteOfConvolve5x5(f, Filters5x5[kPresetBlur & 0x7F], 0, w); },
     &SlotNamed("Convolve5x5ShiftProc"), ""},
    {9, "Edge Laplace", "5x5", true, "5x5 Laplace=",
     [](const TVariantTable& t, TBitmap32& d, TBitmap32List& s) { ConvolvePreset5x5(t, d, s.Bitmap(0), kPresetLaplace, 0); },
     [](const TConvolutionForm& f, std::int32_t w) { return RouteOfConvolve5x5(f, Filters5x5[kPresetLaplace & 0x7F], 0, w); },
     &SlotNamed("Convolve5x5UnitProc"), ""},
}};
// clang-format on

}  // namespace

std::span<const TBenchmarkRun> BenchmarkRuns() noexcept {
    // The table has static storage, so the span stays valid for the whole program.
    return kRuns;
}

const TBenchmarkRun& BenchmarkRunForButton(int button) {
    // Searched by number because the table is in screen order: button 7 sits at index 3.
    for (const TBenchmarkRun& run : kRuns) {
        if (run.button == button) return run;
    }
    throw std::out_of_range("no benchmark run for button " + std::to_string(button));
}

std::uint32_t RunBenchmark(const TBenchmarkRun& run, TBitmap32& destination, TBitmap32List& sources,
                           const TTickSource& tick, const TVariantTable& table,
                           const TRunOptions& options) {
    using Clock = std::chrono::steady_clock;
    const std::uint32_t repetitions = options.repetitions;
    // Refused before any copy or call; the division at the end relies on it.
    if (repetitions == 0) throw std::invalid_argument("a benchmark run needs one call at least");
    const bool observed = static_cast<bool>(options.observer);
    std::uint32_t sum = 0;
    // Counting down ends even at the largest count, where counting up to it would wrap.
    for (std::uint32_t counter = repetitions; counter >= 1; --counter) {
        // Repeated for each call, since the one before may have overwritten the destination, and
        // done ahead of the first reading so that it costs the run nothing.
        if (run.copyFirst) destination.CopyFrom(sources.Bitmap(0));
        const std::uint32_t start = tick();
        // Without an observer both time points stay at their default and are not used.
        const Clock::time_point begin = observed ? Clock::now() : Clock::time_point{};
        run.call(table, destination, sources);
        const Clock::time_point end = observed ? Clock::now() : Clock::time_point{};
        // Unsigned subtraction gives the right span across a wrap: from 0xFFFFFFFE to 38 is 40.
        sum += tick() - start;
        if (observed) {
            // The counter falls from repetitions, so with 100 the first call reports 100 - 100 + 1
            // = 1 and the last 100 - 1 + 1 = 100.
            options.observer(
                std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count(),
                repetitions - counter + 1);
        }
    }
    // Integer division drops the fraction: a sum of 12399 over 100 calls gives 123.
    return sum / repetitions;
}

std::string ResultLine(std::string_view label, std::uint32_t average) {
    std::string line(label);
    line += std::to_string(average);
    line += "ms";
    return line;
}

}  // namespace orvane
