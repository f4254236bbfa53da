// OpenCV's filters on the same kernels and the same BGRA pixels, as peers in the same run.
// Single-threaded (main turns OpenCV's threads off), but for the thread rows. OpenCV filters
// the border too and rounds where we truncate: the work is the same kind, not bit for bit the
// same.
#include <array>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/Registration.h"
#include "convolution/Kernels.h"

namespace orvane::bench {
namespace {

cv::Mat KernelMat(const std::int32_t* taps, int size, std::int32_t divisor) {
    cv::Mat kernel(size, size, CV_32F);
    for (int i = 0; i < size * size; ++i) {
        kernel.at<float>(i / size, i % size) =
            static_cast<float>(taps[i]) / static_cast<float>(divisor);
    }
    return kernel;
}

// A view of the bitmap's pixels: CV_8UC4 in memory order blue, green, red, alpha.
cv::Mat View(const TBitmap32& bitmap) {
    return cv::Mat(bitmap.Height(), bitmap.Width(), CV_8UC4,
                   const_cast<TColor32*>(bitmap.Pixels().data()));
}

// A thread row runs OpenCV on that many threads (cv::setNumThreads: -1 its default, 1 none;
// main turns them off for every other row), timed on the wall clock.
template <class Call>
void RegisterPeer(const std::string& name, const TBitmap32& source, Call call,
                  std::optional<int> threadRow = {}) {
    benchmark::internal::Benchmark* registered = benchmark::RegisterBenchmark(
        name.c_str(), [&source, call, threadRow](benchmark::State& state) {
            if (threadRow) cv::setNumThreads(*threadRow);
            const cv::Mat from = View(source);
            // Allocated once, outside the timed loop.
            cv::Mat to(from.size(), from.type());
            from.copyTo(to);
            CopyFloor floor(from.data, to.data, from.total() * from.elemSize());
            for (auto _ : state) {
                call(from, to);
                benchmark::DoNotOptimize(to.data);
                benchmark::ClobberMemory();
                floor.Measure(state);
            }
            floor.Report(state);
            CountPixels(state, PixelCount(source));
            cv::setNumThreads(0);
        });
    registered->Unit(benchmark::kMicrosecond);
    if (threadRow) registered->UseRealTime();
}

// The kernels filter2D runs, as the library's rows name them.
std::vector<std::pair<const char*, cv::Mat>> Filter2DKernels() {
    const auto& meanRemoval = Filters3x3[6];
    const auto& gaussian = Filters3x3[5];
    const auto& hp1 = Filters3x3[7];
    const auto& binomial5 = Filters5x5[1];
    const auto& laplacian5 = Filters5x5[4];
    std::array<std::int32_t, 49> binomial7{};
    constexpr std::array<std::int32_t, 7> row{1, 6, 15, 20, 15, 6, 1};
    for (std::size_t i = 0; i < binomial7.size(); ++i) binomial7[i] = row[i / 7] * row[i % 7];
    return {
        {"MeanRemoval", KernelMat(meanRemoval.taps.data(), 3, meanRemoval.divisor)},
        {"HP1", KernelMat(hp1.taps.data(), 3, hp1.divisor)},
        {"GaussianLowPass", KernelMat(gaussian.taps.data(), 3, gaussian.divisor)},
        {"Binomial5", KernelMat(binomial5.taps.data(), 5, binomial5.divisor)},
        {"Laplacian5", KernelMat(laplacian5.taps.data(), 5, laplacian5.divisor)},
        {"Binomial7", KernelMat(binomial7.data(), 7, 4096)},
    };
}

void RegisterFilter2D(const std::string& name, const TBitmap32& source, const cv::Mat& kernel,
                      std::optional<int> threadRow = {}) {
    RegisterPeer(
        name, source,
        [kernel](const cv::Mat& from, cv::Mat& to) { cv::filter2D(from, to, -1, kernel); },
        threadRow);
}

}  // namespace

void RegisterOpenCVBenchmarks(const std::string& image, const TBitmap32& source) {
    for (const auto& [kernelName, kernel] : Filter2DKernels()) {
        RegisterFilter2D(BenchName(image, "cv::filter2D", kernelName, "opencv"), source, kernel);
    }

    // With sigma 0, OpenCV's 3- and 5-tap Gaussians are exactly 1 2 1 / 4 and 1 4 6 4 1 / 16.
    RegisterPeer(
        BenchName(image, "cv::GaussianBlur", "GaussianLowPass", "opencv"), source,
        [](const cv::Mat& from, cv::Mat& to) { cv::GaussianBlur(from, to, cv::Size(3, 3), 0); });
    RegisterPeer(
        BenchName(image, "cv::GaussianBlur", "Binomial5", "opencv"), source,
        [](const cv::Mat& from, cv::Mat& to) { cv::GaussianBlur(from, to, cv::Size(5, 5), 0); });
    const cv::Mat taps3 = (cv::Mat_<float>(1, 3) << 0.25f, 0.5f, 0.25f);
    const cv::Mat taps5 =
        (cv::Mat_<float>(1, 5) << 1 / 16.f, 4 / 16.f, 6 / 16.f, 4 / 16.f, 1 / 16.f);
    RegisterPeer(
        BenchName(image, "cv::sepFilter2D", "GaussianLowPass", "opencv"), source,
        [taps3](const cv::Mat& from, cv::Mat& to) { cv::sepFilter2D(from, to, -1, taps3, taps3); });
    RegisterPeer(
        BenchName(image, "cv::sepFilter2D", "Binomial5", "opencv"), source,
        [taps5](const cv::Mat& from, cv::Mat& to) { cv::sepFilter2D(from, to, -1, taps5, taps5); });
}

void RegisterOpenCVThreadBenchmarks(const std::string& image, const TBitmap32& source) {
    cv::setNumThreads(-1);
    const int threads = cv::getNumThreads();
    cv::setNumThreads(0);
    for (const auto& [kernelName, kernel] : Filter2DKernels()) {
        const std::string name = BenchName(image, "cv::filter2D", kernelName, "opencv");
        RegisterFilter2D(ThreadsName(name, 1), source, kernel, 1);
        RegisterFilter2D(ThreadsName(name, threads), source, kernel, -1);
    }
}

}  // namespace orvane::bench
