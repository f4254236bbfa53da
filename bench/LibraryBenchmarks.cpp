// Every routine of the library on one image: the classic routines, each plain form, and each
// lane routine on every width this processor runs, beside the copy that is their floor.
#include <array>
#include <span>
#include <string>

#include "bench/Registration.h"
#include "convolution/Convolve3x3.h"
#include "convolution/Convolve5x5.h"
#include "convolution/Convolve7x7.h"
#include "convolution/GaussianBlur.h"
#include "convolution/Kernels.h"
#include "convolution/Lanes.h"
#include "convolution/MMXFixed.h"
#include "convolution/PixelPtr.h"
#include "convolution/Scanline.h"
#include "convolution/Sharpen.h"

namespace orvane::bench {
namespace {

// The kernels the window's runs use, so each figure stands for a button.
const TConvolutionKernel3x3& kMeanRemoval = Filters3x3[6];
const TConvolutionKernel3x3& kGaussianLowPass = Filters3x3[5];  // divisor 16
const TConvolutionKernel3x3& kHP1 = Filters3x3[7];
const TConvolutionKernel5x5& kBinomial5 = Filters5x5[1];  // divisor 256
const TConvolutionKernel5x5& kLaplacian5 = Filters5x5[4];
constexpr std::int32_t kShift3x3 = 4;
constexpr std::int32_t kShift5x5 = 8;

constexpr TConvolutionKernel7x7 MakeBinomial7() {
    constexpr std::array<std::int32_t, 7> row{1, 6, 15, 20, 15, 6, 1};
    TConvolutionKernel7x7 kernel{};
    for (std::size_t i = 0; i < 49; ++i) kernel.taps[i] = row[i / 7] * row[i % 7];
    kernel.divisor = 4096;
    return kernel;
}
constexpr TConvolutionKernel7x7 kBinomial7 = MakeBinomial7();

// Times call(destination, source). The destination starts as a copy of the source, the
// state in which the window calls every routine but the fixed filter.
template <class Call>
void Register(const std::string& name, const TBitmap32& source, Call call) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [&source, call](benchmark::State& state) {
                                     TBitmap32 destination;
                                     destination.CopyFrom(source);
                                     for (auto _ : state) {
                                         call(destination, source);
                                         benchmark::DoNotOptimize(destination.Pixels().data());
                                         benchmark::ClobberMemory();
                                     }
                                     CountPixels(state, PixelCount(source));
                                 })
        ->Unit(benchmark::kMicrosecond);
}

void RegisterDistance(const std::string& name, const TBitmap32& source,
                      std::int32_t (*distance)(TColor32, TColor32)) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [&source, distance](benchmark::State& state) {
                                     const std::span<const TColor32> pixels = source.Pixels();
                                     for (auto _ : state) {
                                         std::int64_t sum = 0;
                                         for (std::size_t i = 1; i < pixels.size(); ++i) {
                                             sum += distance(pixels[i - 1], pixels[i]);
                                         }
                                         benchmark::DoNotOptimize(sum);
                                     }
                                     CountPixels(state, PixelCount(source));
                                 })
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace

void RegisterLibraryBenchmarks(const std::string& image, const TBitmap32& source) {
    const auto name = [&](const char* routine, const char* kernel, const std::string& form) {
        return BenchName(image, routine, kernel, form);
    };

    Register(name("Copy", "none", "CopyFrom"), source,
             [](TBitmap32& d, const TBitmap32& s) { d.CopyFrom(s); });

    // Works in place: every repetition gets a fresh copy, untimed as in the window.
    benchmark::RegisterBenchmark(
        name("Scanline", "MeanRemoval", "plain").c_str(),
        [&source](benchmark::State& state) {
            TBitmap32 destination;
            for (auto _ : state) {
                state.PauseTiming();
                destination.CopyFrom(source);
                state.ResumeTiming();
                ConvolveScanline(std::span(ScanlineKernel).first<9>(), 1, &destination);
                benchmark::ClobberMemory();
            }
            CountPixels(state, PixelCount(source));
        })
        ->Unit(benchmark::kMicrosecond);

    Register(name("MMXFixed", "MeanRemoval", "fixed"), source,
             [](TBitmap32& d, const TBitmap32& s) { ConvolveMMXFixed(s, d, 0); });
    for (const auto& [kernelName, kernel] :
         {std::pair{"MeanRemoval", &kMeanRemoval}, std::pair{"GaussianLowPass", &kGaussianLowPass},
          std::pair{"HP1", &kHP1}}) {
        Register(name("PixelPtr", kernelName, "plain"), source,
                 [k = kernel](TBitmap32& d, const TBitmap32& s) { ConvolvePixelPtr(d, s, *k, 9); });
    }

    // Plain forms and the general-divisor routines (plain only). The divide routines run
    // the shift kernels, so the cost of the division shows against the shift.
    Register(name("Convolve3x3Unit", "MeanRemoval", "plain"), source,
             [](TBitmap32& d, const TBitmap32& s) { Convolve3x3UnitPlain(d, s, kMeanRemoval, 9); });
    Register(name("Convolve3x3Unit", "HP1", "plain"), source,
             [](TBitmap32& d, const TBitmap32& s) { Convolve3x3UnitPlain(d, s, kHP1, 9); });
    Register(name("Convolve3x3Shift", "GaussianLowPass", "plain"), source,
             [](TBitmap32& d, const TBitmap32& s) {
                 Convolve3x3ShiftPlain(d, s, kGaussianLowPass, 9, kShift3x3, 0);
             });
    Register(name("Convolve3x3Divide", "GaussianLowPass", "plain"), source,
             [](TBitmap32& d, const TBitmap32& s) { Convolve3x3Divide(d, s, kGaussianLowPass, 9, 0); });
    Register(name("Convolve5x5Unit", "Laplacian5", "plain"), source,
             [](TBitmap32& d, const TBitmap32& s) { Convolve5x5UnitPlain(d, s, kLaplacian5, 25); });
    Register(name("Convolve5x5Shift", "Binomial5", "plain"), source,
             [](TBitmap32& d, const TBitmap32& s) {
                 Convolve5x5ShiftPlain(d, s, kBinomial5, 25, kShift5x5, 0);
             });
    Register(name("Convolve5x5Divide", "Binomial5", "plain"), source,
             [](TBitmap32& d, const TBitmap32& s) { Convolve5x5Divide(d, s, kBinomial5, 25, 0); });
    Register(name("Convolve7x7Divide", "Binomial7", "plain"), source,
             [](TBitmap32& d, const TBitmap32& s) { Convolve7x7Divide(d, s, kBinomial7, 49, 0); });
    Register(name("GaussianBlur", "GaussianLowPass", "plain"), source,
             [](TBitmap32& d, const TBitmap32& s) { GaussianBlurPlain(d, s); });
    Register(name("Sharpen", "HP1", "plain"), source,
             [](TBitmap32& d, const TBitmap32& s) { SharpenPlain(d, s); });

    // The lane routines on every width, the emulation included.
    for (const LaneTarget target : SupportedLaneTargets()) {
        const TLaneRoutines r = LaneRoutinesFor(target);
        const std::string form(LaneTargetName(target));
        Register(name("Convolve3x3Unit", "MeanRemoval", form), source,
                 [p = r.convolve3x3Unit](TBitmap32& d, const TBitmap32& s) { p(d, s, kMeanRemoval, 9); });
        Register(name("Convolve3x3Unit", "HP1", form), source,
                 [p = r.convolve3x3Unit](TBitmap32& d, const TBitmap32& s) { p(d, s, kHP1, 9); });
        Register(name("Convolve3x3Shift", "GaussianLowPass", form), source,
                 [p = r.convolve3x3Shift](TBitmap32& d, const TBitmap32& s) {
                     p(d, s, kGaussianLowPass, 9, kShift3x3, 0);
                 });
        Register(name("Convolve5x5Unit", "Laplacian5", form), source,
                 [p = r.convolve5x5Unit](TBitmap32& d, const TBitmap32& s) { p(d, s, kLaplacian5, 25); });
        Register(name("Convolve5x5Shift", "Binomial5", form), source,
                 [p = r.convolve5x5Shift](TBitmap32& d, const TBitmap32& s) {
                     p(d, s, kBinomial5, 25, kShift5x5, 0);
                 });
        Register(name("GaussianBlur", "GaussianLowPass", form), source,
                 [p = r.gaussianBlur](TBitmap32& d, const TBitmap32& s) { p(d, s); });
        Register(name("Sharpen", "HP1", form), source,
                 [p = r.sharpen](TBitmap32& d, const TBitmap32& s) { p(d, s); });
    }

    RegisterDistance(name("ColorDistanceSq", "pairs", "plain"), source, &ColorDistanceSqPlain);
    RegisterDistance(name("ColorDistanceSq", "pairs", "fixed"), source, &ColorDistanceSqMMX);
    RegisterDistance(name("ColorDistanceAbs", "pairs", "plain"), source, &ColorDistanceAbsPlain);
    RegisterDistance(name("ColorDistanceAbs", "pairs", "fixed"), source, &ColorDistanceAbsMMX);
}

}  // namespace orvane::bench
