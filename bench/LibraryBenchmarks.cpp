// Every routine of the library on one image: the classic routines, and every slot's routine on
// every target this processor runs, beside the copy that is their floor. Forms read
// "packed/avx2", "plain/scalar" and so on.
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "bench/Registration.h"
#include "convolution/Kernels.h"
#include "convolution/classic/MMXFixed.h"
#include "convolution/classic/PixelPtr.h"
#include "convolution/classic/Scanline.h"
#include "convolution/dispatch/Variants.h"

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
    benchmark::RegisterBenchmark(name.c_str(), [&source, call](benchmark::State& state) {
        TBitmap32 destination;
        destination.CopyFrom(source);
        CopyFloor floor(source.Pixels().data(), destination.Pixels().data(),
                        source.Pixels().size_bytes());
        for (auto _ : state) {
            call(destination, source);
            benchmark::DoNotOptimize(destination.Pixels().data());
            benchmark::ClobberMemory();
            floor.Measure(state);
        }
        floor.Report(state);
        CountPixels(state, PixelCount(source));
    })->Unit(benchmark::kMicrosecond);
}

void RegisterDistance(const std::string& name, const TBitmap32& source,
                      std::int32_t (*distance)(TColor32, TColor32)) {
    benchmark::RegisterBenchmark(name.c_str(), [&source, distance](benchmark::State& state) {
        const std::span<const TColor32> pixels = source.Pixels();
        for (auto _ : state) {
            std::int64_t sum = 0;
            for (std::size_t i = 1; i < pixels.size(); ++i) {
                sum += distance(pixels[i - 1], pixels[i]);
            }
            benchmark::DoNotOptimize(sum);
        }
        CountPixels(state, PixelCount(source));
    })->Unit(benchmark::kMicrosecond);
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
        name("Scanline", "MeanRemoval", "plain/scalar").c_str(),
        [&source](benchmark::State& state) {
            TBitmap32 destination;
            destination.CopyFrom(source);
            // The fresh copy each call needs is the floor's.
            CopyFloor floor(source.Pixels().data(), destination.Pixels().data(),
                            source.Pixels().size_bytes());
            for (auto _ : state) {
                floor.Measure(state);
                ConvolveScanline(std::span(ScanlineKernel).first<9>(), 1, &destination);
                benchmark::ClobberMemory();
            }
            floor.Report(state);
            CountPixels(state, PixelCount(source));
        })
        ->Unit(benchmark::kMicrosecond);

    Register(name("MMXFixed", "MeanRemoval", "packed/fixed"), source,
             [](TBitmap32& d, const TBitmap32& s) { ConvolveMMXFixed(s, d, 0); });
    for (const auto& [kernelName, kernel] :
         {std::pair{"MeanRemoval", &kMeanRemoval}, std::pair{"GaussianLowPass", &kGaussianLowPass},
          std::pair{"HP1", &kHP1}}) {
        Register(name("PixelPtr", kernelName, "plain/scalar"), source,
                 [k = kernel](TBitmap32& d, const TBitmap32& s) { ConvolvePixelPtr(d, s, *k, 9); });
    }

    // Every slot's routine on every target of both kinds, through a table built for it: the
    // packed lanes with the emulation as their narrowest, the plain forms with the scalar code.
    // The divide routines run the shift kernels, so the cost of the division shows against the
    // shift. The distances do not depend on the width: each routine appears once.
    //
    // Registered routine by routine, every form of one routine after the other, and run in that
    // order: the forms the goals compare (one width against the next) run seconds apart rather
    // than minutes, within one stretch of the shared machine's speed.
    struct TFormTable {
        TTarget target;
        std::string form;
        TVariantTable table;
    };
    std::vector<TFormTable> forms;
    for (const TTarget target : EverySupportedTarget()) {
        forms.push_back({target, TargetName(target), VariantTableFor(target)});
    }
    const auto eachForm = [&](const auto& registerForm) {
        for (const TFormTable& f : forms) registerForm(f.target, f.form, f.table);
    };
    const auto packedWidth = [](TTarget target) {
        return target.kind == TFormKind::kPacked && target.width != 0;
    };
    const auto plain = [](TTarget target) { return target.kind == TFormKind::kPlain; };

    eachForm([&](TTarget, const std::string& form, const TVariantTable& t) {
        Register(name("Convolve3x3Unit", "MeanRemoval", form), source,
                 [p = t.Convolve3x3UnitProc](TBitmap32& d, const TBitmap32& s) {
                     p(d, s, kMeanRemoval, 9);
                 });
    });
    eachForm([&](TTarget, const std::string& form, const TVariantTable& t) {
        Register(
            name("Convolve3x3Unit", "HP1", form), source,
            [p = t.Convolve3x3UnitProc](TBitmap32& d, const TBitmap32& s) { p(d, s, kHP1, 9); });
    });
    eachForm([&](TTarget, const std::string& form, const TVariantTable& t) {
        Register(name("Convolve3x3Shift", "GaussianLowPass", form), source,
                 [p = t.Convolve3x3ShiftProc](TBitmap32& d, const TBitmap32& s) {
                     p(d, s, kGaussianLowPass, 9, kShift3x3, 0);
                 });
    });
    eachForm([&](TTarget target, const std::string& form, const TVariantTable& t) {
        if (!plain(target)) return;
        Register(name("Convolve3x3Divide", "GaussianLowPass", form), source,
                 [p = t.Convolve3x3DivideProc](TBitmap32& d, const TBitmap32& s) {
                     p(d, s, kGaussianLowPass, 9, 0);
                 });
    });
    eachForm([&](TTarget, const std::string& form, const TVariantTable& t) {
        Register(name("GaussianBlur", "GaussianLowPass", form), source,
                 [p = t.GaussianBlurProc](TBitmap32& d, const TBitmap32& s) { p(d, s); });
    });
    eachForm([&](TTarget, const std::string& form, const TVariantTable& t) {
        Register(name("Sharpen", "HP1", form), source,
                 [p = t.SharpenProc](TBitmap32& d, const TBitmap32& s) { p(d, s); });
    });
    eachForm([&](TTarget, const std::string& form, const TVariantTable& t) {
        Register(name("Convolve5x5Unit", "Laplacian5", form), source,
                 [p = t.Convolve5x5UnitProc](TBitmap32& d, const TBitmap32& s) {
                     p(d, s, kLaplacian5, 25);
                 });
    });
    eachForm([&](TTarget, const std::string& form, const TVariantTable& t) {
        Register(name("Convolve5x5Shift", "Binomial5", form), source,
                 [p = t.Convolve5x5ShiftProc](TBitmap32& d, const TBitmap32& s) {
                     p(d, s, kBinomial5, 25, kShift5x5, 0);
                 });
    });
    eachForm([&](TTarget target, const std::string& form, const TVariantTable& t) {
        if (!plain(target)) return;
        Register(name("Convolve5x5Divide", "Binomial5", form), source,
                 [p = t.Convolve5x5DivideProc](TBitmap32& d, const TBitmap32& s) {
                     p(d, s, kBinomial5, 25, 0);
                 });
    });
    eachForm([&](TTarget target, const std::string& form, const TVariantTable& t) {
        if (!plain(target)) return;
        Register(name("Convolve7x7Divide", "Binomial7", form), source,
                 [p = t.Convolve7x7DivideProc](TBitmap32& d, const TBitmap32& s) {
                     p(d, s, kBinomial7, 49, 0);
                 });
    });
    // Every 5x5 preset as its button runs it (unit, shift or divide by its divisor), on the
    // packed widths only: each kernel's shape picks its own road there.
    static constexpr std::array<const char*, Filters5x5.size()> kPresetNames{
        "Identity5",  "Binomial5",    "Gradient5", "RowRepeated5",
        "Laplacian5", "MeanRemoval5", "Diagonal5"};
    for (std::uint8_t i = 0; i < Filters5x5.size(); ++i) {
        eachForm([&](TTarget target, const std::string& form, const TVariantTable& t) {
            if (!packedWidth(target)) return;
            Register(
                name("Preset5x5", kPresetNames[i], form), source,
                [t, i](TBitmap32& d, const TBitmap32& s) { ConvolvePreset5x5(t, d, s, i, 0); });
        });
    }
    std::vector<TColorDistanceProc> distances;
    eachForm([&](TTarget, const std::string& form, const TVariantTable& t) {
        for (const auto& [routine, distance] :
             {std::pair{"ColorDistanceSq", t.ColorDistanceSqProc},
              std::pair{"ColorDistanceAbs", t.ColorDistanceAbsProc}}) {
            if (std::find(distances.begin(), distances.end(), distance) != distances.end())
                continue;
            distances.push_back(distance);
            RegisterDistance(name(routine, "pairs", form), source, distance);
        }
    });

    // Every 3x3 catalogue kernel through the dispatcher, as its button runs it (unit, shift or
    // divide by its divisor), on the two widest packed widths: the goals hold for every kernel,
    // not only the three above. Kernel "K05d16" is catalogue entry 5, divisor 16. They take the
    // run's own minimum time: a time of their own would outweigh the smoke test's zero.
    std::vector<const TFormTable*> packed;
    for (const TFormTable& f : forms) {
        if (packedWidth(f.target)) packed.push_back(&f);
    }
    const std::size_t first = packed.size() > 2 ? packed.size() - 2 : 0;
    for (std::size_t i = 0; i < Filters3x3.size(); ++i) {
        const TConvolutionKernel3x3& kernel = Filters3x3[i];
        const std::string kernelName =
            (i < 10 ? "K0" : "K") + std::to_string(i) + "d" + std::to_string(kernel.divisor);
        for (std::size_t w = first; w < packed.size(); ++w) {
            Register(name("Preset3x3", kernelName.c_str(), packed[w]->form), source,
                     [t = packed[w]->table, &kernel](TBitmap32& d, const TBitmap32& s) {
                         Convolve3x3(t, d, s, kernel, 9, 0);
                     });
        }
    }
}

}  // namespace orvane::bench
