// Benchmark names read "<image>/<routine>/<kernel>/<form>" so scripts/bench-chart.py can
// group them: the copy is "<image>/Copy/none/CopyFrom", peers carry the form "opencv".
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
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

// The system's load average over the last minute (/proc/loadavg), or -1 where it cannot be
// read. A run of the bench counts 1 in it while it runs: its own thread.
inline double LoadAverage() {
    std::ifstream file("/proc/loadavg");
    double load = -1;
    if (!(file >> load)) return -1;
    return load;
}

// The copy floor taken beside a row: after each timed call, with the timers paused, one copy
// of the source's bytes into the row's own destination (the memcpy the Copy row times), on
// clocks of its own. The shared machine can run minutes apart at speeds a quarter or more
// apart, so a row's ratio to the copies made between its own calls holds where a ratio to
// the Copy row, measured once at the start, drifts. The copy leaves the destination as the
// window hands it to a routine, and touches the same two buffers as the call, so the cache
// sees what it would see without it. Reported per call in microseconds, CPU and wall time, as
// the counters "copy_cpu_us" and "copy_real_us".
class CopyFloor {
  public:
    CopyFloor(const void* from, void* to, std::size_t bytes)
        : from_(from), to_(to), bytes_(bytes) {}

    void Measure(benchmark::State& state) {
        state.PauseTiming();
        const double cpu = ThreadSeconds();
        const auto wall = std::chrono::steady_clock::now();
        std::memcpy(to_, from_, bytes_);
        benchmark::ClobberMemory();
        real_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        cpu_ += ThreadSeconds() - cpu;
        state.ResumeTiming();
    }

    void Report(benchmark::State& state) const {
        state.counters["copy_cpu_us"] =
            benchmark::Counter(cpu_ * 1e6, benchmark::Counter::kAvgIterations);
        state.counters["copy_real_us"] =
            benchmark::Counter(real_ * 1e6, benchmark::Counter::kAvgIterations);
        state.counters["load1"] = LoadAverage();
    }

  private:
    // The clock Google Benchmark's own CPU time reads.
    static double ThreadSeconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }

    const void* from_;
    void* to_;
    std::size_t bytes_;
    double cpu_ = 0;
    double real_ = 0;
};

inline std::int64_t PixelCount(const TBitmap32& bitmap) {
    return std::int64_t{bitmap.Width()} * bitmap.Height();
}

// The registered benchmarks keep a reference to the image: it must outlive the run.
void RegisterLibraryBenchmarks(const std::string& image, const TBitmap32& source);
void RegisterOpenCVBenchmarks(const std::string& image, const TBitmap32& source);

}  // namespace orvane::bench
