// Benchmark names read "<image>/<routine>/<kernel>/<form>" so scripts/bench-chart.py can
// group them: the copy is "<image>/Copy/none/CopyFrom", peers carry the form "opencv".
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/Bitmap32.h"

namespace orvane::bench {

inline std::string BenchName(const std::string& image, const std::string& routine,
                             const std::string& kernel, const std::string& form) {
    return image + "/" + routine + "/" + kernel + "/" + form;
}

// Pixels per second as items, and megapixels per second as "Mpix".
inline void CountPixels(benchmark::State& state, std::int64_t pixels) {
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["Mpix"] = benchmark::Counter(
        static_cast<double>(pixels) * static_cast<double>(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}

inline std::int64_t PixelCount(const TBitmap32& bitmap) {
    return std::int64_t{bitmap.Width()} * bitmap.Height();
}

// The registered benchmarks keep a reference to the image: it must outlive the run.
void RegisterLibraryBenchmarks(const std::string& image, const TBitmap32& source);
void RegisterOpenCVBenchmarks(const std::string& image, const TBitmap32& source);

}  // namespace orvane::bench
