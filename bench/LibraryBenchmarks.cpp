// Every routine of the library on one image: the classic routines, and every slot's routine on
// every target this processor runs, beside the copy that is their floor. Forms read
// "packed/avx2", "plain/scalar" and so on.
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "bench/Registration.h"
#include "bench/Rows.h"
#include "convolution/Kernels.h"
#include "convolution/classic/Scanline.h"
#include "convolution/dispatch/Variants.h"

namespace orvane::bench {
namespace {

// The row-access routine works in place, on the destination: Register copies the image into it
// before the first call and, as the floor, after each one, so every call starts from a fresh
// copy, untimed as in the window.
void ScanlineInPlace(TBitmap32& destination, const TBitmap32&) {
    ConvolveScanline(std::span(ScanlineKernel).first<9>(), 1, &destination);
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

    Register(name("Scanline", "MeanRemoval", "plain/scalar"), source, &ScanlineInPlace);

    for (const TClassicRow& row : ClassicRows()) {
        Register(name(row.routine, row.kernel, row.form), source, row.call);
    }

    // Every slot's routine on every target of both kinds, through a table built for it: the
    // packed lanes with the emulation as their narrowest, the plain forms with the scalar code.
    // The distances do not depend on the width: each routine appears once.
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

    for (const TSlotRow& row : SlotRows()) {
        eachForm([&](TTarget target, const std::string& form, const TVariantTable& t) {
            if (row.plainOnly && !plain(target)) return;
            Register(name(row.routine, row.kernel, form), source,
                     [t, call = row.call](TBitmap32& d, const TBitmap32& s) { call(t, d, s); });
        });
    }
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

void RegisterThreadBenchmarks(const std::string& image, const TBitmap32& source,
                              std::int32_t threads) {
    // The widest width of each kind (Highway's best comes last), or the code without vectors.
    const TTarget packed = SupportedTargets(TFormKind::kPacked).back();
    const TTarget plain = SupportedTargets(TFormKind::kPlain).back();
    // Each row on one thread and then on `threads`, next to each other, so that the two run
    // within one stretch of the machine's speed.
    const auto twice = [&](const std::string& name, const auto& registerOn) {
        for (const std::int32_t count : {1, threads}) registerOn(ThreadsName(name, count), count);
    };
    twice(BenchName(image, "Scanline", "MeanRemoval", "plain/scalar"),
          [&](const std::string& name, std::int32_t count) {
              Register(name, source, &ScanlineInPlace, count);
          });
    for (const TClassicRow& row : ClassicRows()) {
        twice(BenchName(image, row.routine, row.kernel, row.form),
              [&](const std::string& name, std::int32_t count) {
                  Register(name, source, row.call, count);
              });
    }
    for (const TSlotRow& row : SlotRows()) {
        for (const TTarget target : {packed, plain}) {
            if (row.plainOnly && target.kind != TFormKind::kPlain) continue;
            twice(BenchName(image, row.routine, row.kernel, TargetName(target)),
                  [&, t = VariantTableFor(target)](const std::string& name, std::int32_t count) {
                      Register(
                          name, source,
                          [t, call = row.call](TBitmap32& d, const TBitmap32& s) { call(t, d, s); },
                          count);
                  });
        }
    }
}

}  // namespace orvane::bench
