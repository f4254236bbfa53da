// OpenCV's filters on the same kernels and the same BGRA pixels, as peers in the same run.
// Single-threaded (main turns OpenCV's threads off). OpenCV filters the border too and
// rounds where we truncate: the work is the same kind, not bit for bit the same.
#include <array>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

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

template <class Call>
void Register(const std::string& name, const TBitmap32& source, Call call) {
    benchmark::RegisterBenchmark(name.c_str(), [&source, call](benchmark::State& state) {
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
    })->Unit(benchmark::kMicrosecond);
}

}  // namespace

void RegisterOpenCVBenchmarks(const std::string& image, const TBitmap32& source) {
    const auto filter2D = [&](const char* routine, const char* kernelName, cv::Mat kernel) {
        Register(
            BenchName(image, routine, kernelName, "opencv"), source,
            [kernel](const cv::Mat& from, cv::Mat& to) { cv::filter2D(from, to, -1, kernel); });
    };
    const auto& meanRemoval = Filters3x3[6];
    const auto& gaussian = Filters3x3[5];
    const auto& hp1 = Filters3x3[7];
    const auto& binomial5 = Filters5x5[1];
    const auto& laplacian5 = Filters5x5[4];

    filter2D("cv::filter2D", "MeanRemoval",
             KernelMat(meanRemoval.taps.data(), 3, meanRemoval.divisor));
    filter2D("cv::filter2D", "HP1", KernelMat(hp1.taps.data(), 3, hp1.divisor));
    filter2D("cv::filter2D", "GaussianLowPass",
             KernelMat(gaussian.taps.data(), 3, gaussian.divisor));
    filter2D("cv::filter2D", "Binomial5", KernelMat(binomial5.taps.data(), 5, binomial5.divisor));
    filter2D("cv::filter2D", "Laplacian5",
             KernelMat(laplacian5.taps.data(), 5, laplacian5.divisor));
    {
        std::array<std::int32_t, 49> taps{};
        constexpr std::array<std::int32_t, 7> row{1, 6, 15, 20, 15, 6, 1};
        for (std::size_t i = 0; i < taps.size(); ++i) taps[i] = row[i / 7] * row[i % 7];
        filter2D("cv::filter2D", "Binomial7", KernelMat(taps.data(), 7, 4096));
    }

    // With sigma 0, OpenCV's 3- and 5-tap Gaussians are exactly 1 2 1 / 4 and 1 4 6 4 1 / 16.
    Register(
        BenchName(image, "cv::GaussianBlur", "GaussianLowPass", "opencv"), source,
        [](const cv::Mat& from, cv::Mat& to) { cv::GaussianBlur(from, to, cv::Size(3, 3), 0); });
    Register(
        BenchName(image, "cv::GaussianBlur", "Binomial5", "opencv"), source,
        [](const cv::Mat& from, cv::Mat& to) { cv::GaussianBlur(from, to, cv::Size(5, 5), 0); });
    const cv::Mat taps3 = (cv::Mat_<float>(1, 3) << 0.25f, 0.5f, 0.25f);
    const cv::Mat taps5 =
        (cv::Mat_<float>(1, 5) << 1 / 16.f, 4 / 16.f, 6 / 16.f, 4 / 16.f, 1 / 16.f);
    Register(
        BenchName(image, "cv::sepFilter2D", "GaussianLowPass", "opencv"), source,
        [taps3](const cv::Mat& from, cv::Mat& to) { cv::sepFilter2D(from, to, -1, taps3, taps3); });
    Register(
        BenchName(image, "cv::sepFilter2D", "Binomial5", "opencv"), source,
        [taps5](const cv::Mat& from, cv::Mat& to) { cv::sepFilter2D(from, to, -1, taps5, taps5); });
}

}  // namespace orvane::bench
