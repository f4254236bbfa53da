// Benchmark names read "<image>/<routine>/<kernel>/<form>" so scripts/bench-chart.py can
// group them: the copy is "<image>/Copy/none/CopyFrom", peers carry the form "opencv". Rows on
// several threads add "/threads:N".
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "convolution/dispatch/Bands.h"
#include "convolution/dispatch/Threads.h"
#include "platform/Bitmap32.h"

namespace orvane::bench {

inline std::string BenchName(const std::string& image, const std::string& routine,
                             const std::string& kernel, const std::string& form) {
    return image + "/" + routine + "/" + kernel + "/" + form;
}

// A row on several threads: the name with a last part "threads:N", N the library's threads
// (OpenCV's own for its rows).
inline std::string ThreadsName(const std::string& name, std::int32_t threads) {
    return name + "/threads:" + std::to_string(threads);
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
//
// A row on several threads gets a floor on as many: the copy split into the bands of rows the
// filters use (`rows` rows of `bytes / rows` bytes), on the same scheduler.
class CopyFloor {
  public:
    CopyFloor(const void* from, void* to, std::size_t bytes, std::int32_t rows = 1,
              std::int32_t threads = 1)
        : from_(static_cast<const char*>(from)),
          to_(static_cast<char*>(to)),
          bytes_(bytes),
          rows_(std::max(rows, 1)),
          threads_(threads) {}

    void Measure(benchmark::State& state) {
        state.PauseTiming();
        const double cpu = ThreadSeconds();
        const auto wall = std::chrono::steady_clock::now();
        Copy();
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
    void Copy() const {
        if (threads_ == 1) {
            std::memcpy(to_, from_, bytes_);
            return;
        }
        const std::size_t rowBytes = bytes_ / static_cast<std::size_t>(rows_);
        const auto width = static_cast<std::int32_t>(rowBytes / sizeof(TColor32));
        const TThreadScope threads(threads_);
        ForEachBand(0, rows_, width, [&](TBand band) {
            const std::size_t offset = static_cast<std::size_t>(band.y0) * rowBytes;
            std::memcpy(to_ + offset, from_ + offset,
                        static_cast<std::size_t>(band.y1 - band.y0) * rowBytes);
        });
    }

    // The clock Google Benchmark's own CPU time reads.
    static double ThreadSeconds() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }

    const char* from_;
    char* to_;
    std::size_t bytes_;
    std::int32_t rows_;
    std::int32_t threads_;
    double cpu_ = 0;
    double real_ = 0;
};

inline std::int64_t PixelCount(const TBitmap32& bitmap) {
    return std::int64_t{bitmap.Width()} * bitmap.Height();
}

// Times call(destination, source). The destination starts as a copy of the source, the state
// in which the window calls every routine but the fixed filter. With `threads`, a thread row:
// the calls run on that many library threads (Threads.h) and are timed on the wall clock, as
// the processor time of the calling thread leaves out the others'.
template <class Call>
void Register(const std::string& name, const TBitmap32& source, Call call,
              std::optional<std::int32_t> threadRow = {}) {
    const std::int32_t threads = threadRow.value_or(1);
    benchmark::internal::Benchmark* registered = benchmark::RegisterBenchmark(
        name.c_str(), [&source, call, threads](benchmark::State& state) {
            TBitmap32 destination;
            destination.CopyFrom(source);
            CopyFloor floor(source.Pixels().data(), destination.Pixels().data(),
                            source.Pixels().size_bytes(), source.Height(), threads);
            const TThreadScope scope(threads);
            for (auto _ : state) {
                call(destination, source);
                benchmark::DoNotOptimize(destination.Pixels().data());
                benchmark::ClobberMemory();
                floor.Measure(state);
            }
            floor.Report(state);
            CountPixels(state, PixelCount(source));
        });
    registered->Unit(benchmark::kMicrosecond);
    if (threadRow) registered->UseRealTime();
}

// The registered benchmarks keep a reference to the image: it must outlive the run.
void RegisterLibraryBenchmarks(const std::string& image, const TBitmap32& source);
// Every slot routine at the widest packed and plain widths, and the classic routines, each on
// one thread and on `threads`.
void RegisterThreadBenchmarks(const std::string& image, const TBitmap32& source,
                              std::int32_t threads);
void RegisterOpenCVBenchmarks(const std::string& image, const TBitmap32& source);
// filter2D on one thread and on OpenCV's default number.
void RegisterOpenCVThreadBenchmarks(const std::string& image, const TBitmap32& source);

}  // namespace orvane::bench
