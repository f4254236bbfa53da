// The benchmark program. Besides Google Benchmark's own flags it takes:
//   --orvane_image=PATH|none   the photograph (default: image.jpg beside the program)
//   --orvane_size=WxH          the synthetic image (default 3840x2160)
//   --orvane_cpu=N|none        the processor to pin to (default: the one it starts on)
//   --orvane_threads=N|all     instead of the usual rows, the thread rows: every routine at the
//                              widest widths on one thread and on N (all: every core), beside
//                              a copy on as many, OpenCV on its default count, and a 64 x 64
//                              image; never pinned
// Without flags of its own it measures 5 repetitions of at least 0.1 s each, in a random order
// across the rows (a slow stretch of a shared machine then falls on different rows in each
// repetition rather than on all five of one), and reports their aggregates, so the whole suite
// takes a few minutes; any flag given overrides that. The context records the load average at
// the start ("load_start"), each row the load when it ends; scripts/bench-chart.py refuses a
// run on a loaded machine.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchImages.h"
#include "bench/Registration.h"
#include "convolution/dispatch/Threads.h"
#include "convolution/dispatch/Variants.h"
#include "platform/ExecutableFolder.h"

#if defined(ORVANE_BENCH_WITH_OPENCV)
#include <opencv2/core.hpp>
#endif

namespace {

using orvane::bench::BenchImage;

struct Options {
    std::string image;  // empty: beside the program
    bool withPhotograph = true;
    std::int32_t width = 3840;
    std::int32_t height = 2160;
    int cpu = -1;  // -1: the current one
    bool pin = true;
    std::optional<std::int32_t> threads;  // the thread rows, on that many threads
};

bool ParseInt(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

bool ParseSize(std::string_view text, std::int32_t& width, std::int32_t& height) {
    const std::size_t x = text.find('x');
    int w = 0;
    int h = 0;
    if (x == std::string_view::npos || !ParseInt(text.substr(0, x), w) ||
        !ParseInt(text.substr(x + 1), h) || w < 0 || h < 0) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

// Takes our flags out of argv; returns false on a malformed one.
bool TakeOwnFlags(std::vector<char*>& args, Options& options) {
    std::vector<char*> rest;
    for (char* arg : args) {
        const std::string_view text(arg);
        if (text.starts_with("--orvane_image=")) {
            options.image = std::string(text.substr(15));
            options.withPhotograph = options.image != "none";
        } else if (text.starts_with("--orvane_size=")) {
            if (!ParseSize(text.substr(14), options.width, options.height)) return false;
        } else if (text.starts_with("--orvane_threads=")) {
            options.threads = orvane::ParseThreadCount(text.substr(17));
            if (!options.threads) return false;
            if (*options.threads == orvane::kAllThreads)
                options.threads = orvane::AvailableThreads();
        } else if (text.starts_with("--orvane_cpu=")) {
            const std::string_view value = text.substr(13);
            options.pin = value != "none";
            if (options.pin && !ParseInt(value, options.cpu)) return false;
        } else {
            rest.push_back(arg);
        }
    }
    args = std::move(rest);
    // Threads need the cores a pin would take away.
    if (options.threads) options.pin = false;
    return true;
}

void Pin(const Options& options) {
    if (!options.pin) return;
    const int cpu = options.cpu >= 0 ? options.cpu : sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof(set), &set) != 0) {
        std::fprintf(stderr, "could not pin to processor %d; running unpinned\n", cpu);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    Options options;
    if (!TakeOwnFlags(args, options)) {
        std::fprintf(stderr,
                     "usage: %s [--orvane_image=PATH|none] [--orvane_size=WxH] "
                     "[--orvane_cpu=N|none] [--orvane_threads=N|all] [benchmark flags]\n",
                     argv[0]);
        return 2;
    }
    // Defaults first, so that the same flags given on the command line win.
    std::string minTime = "--benchmark_min_time=0.1";
    std::string repetitions = "--benchmark_repetitions=5";
    std::string aggregates = "--benchmark_display_aggregates_only=true";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1,
                {minTime.data(), repetitions.data(), aggregates.data(), interleave.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    // Before any row runs: the load of everything else.
    benchmark::AddCustomContext("load_start", std::to_string(orvane::bench::LoadAverage()));
    Pin(options);
    // Every row names its own target; this is only what ORVANE_FORM or the processor test chose
    // for the program's table, which no row reads.
    benchmark::AddCustomContext("program_form", orvane::ConvolutionFormName(orvane::ProgramForm()));
#if defined(ORVANE_BENCH_WITH_OPENCV)
    cv::setNumThreads(0);  // 0: OpenCV runs everything on the calling thread
    benchmark::AddCustomContext("opencv", cv::getVersionString());
#endif

    std::vector<BenchImage> images;
    if (options.withPhotograph) {
        const auto path = options.image.empty() ? orvane::ExecutableFolder() / "image.jpg"
                                                : std::filesystem::path(options.image);
        try {
            images.push_back(orvane::bench::LoadPhotograph(path));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
        benchmark::AddCustomContext("photograph", path.string());
    }
    if (options.width > 0 && options.height > 0) {
        images.push_back(orvane::bench::MakeSyntheticImage(options.width, options.height));
    }
    // An image too small to split, whose calls stay on the calling thread.
    if (options.threads) images.push_back(orvane::bench::MakeSyntheticImage(64, 64));
    for (const BenchImage& image : images) {
        benchmark::AddCustomContext(
            image.name + "_size",
            std::to_string(image.bitmap->Width()) + "x" + std::to_string(image.bitmap->Height()));
        if (options.threads) {
            orvane::bench::RegisterThreadBenchmarks(image.name, *image.bitmap, *options.threads);
#if defined(ORVANE_BENCH_WITH_OPENCV)
            orvane::bench::RegisterOpenCVThreadBenchmarks(image.name, *image.bitmap);
#endif
            continue;
        }
        orvane::bench::RegisterLibraryBenchmarks(image.name, *image.bitmap);
#if defined(ORVANE_BENCH_WITH_OPENCV)
        orvane::bench::RegisterOpenCVBenchmarks(image.name, *image.bitmap);
#endif
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
