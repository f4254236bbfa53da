// Seeded random bitmaps and kernels, and comparisons that say where two bitmaps differ.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "Compare.h"
#include "convolution/Kernels.h"
#include "convolution/dispatch/Variants.h"
#include "platform/Bitmap32.h"

namespace orvane::testing {

inline void FillRandom(TBitmap32& bitmap, std::uint32_t seed) {
    std::mt19937 random(seed);
    for (TColor32& pixel : bitmap.Pixels()) pixel = random();
}

inline void MakeRandom(TBitmap32& bitmap, std::int32_t width, std::int32_t height,
                       std::uint32_t seed) {
    bitmap.Resize(width, height);
    FillRandom(bitmap, seed);
}

inline void MakeUniform(TBitmap32& bitmap, std::int32_t width, std::int32_t height,
                        TColor32 color) {
    bitmap.Resize(width, height);
    for (TColor32& pixel : bitmap.Pixels()) pixel = color;
}

// Small taps most of the time (the catalogue's range), sometimes anything at all, so both
// the agreeing and the wrapping/saturating lane cases come up.
inline std::int32_t RandomTap(std::mt19937& random) {
    switch (random() % 4) {
        case 0:
            return static_cast<std::int32_t>(random());
        case 1:
            return static_cast<std::int32_t>(random() % 401) - 200;
        default:
            return static_cast<std::int32_t>(random() % 9) - 4;
    }
}

template <class Kernel>
Kernel RandomKernel(std::mt19937& random) {
    Kernel kernel{};
    for (auto& tap : kernel.taps) tap = RandomTap(random);
    kernel.divisor = RandomTap(random);
    return kernel;
}

inline ::testing::AssertionResult Verdict(const std::string& difference) {
    if (difference.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << difference;
}

inline ::testing::AssertionResult SameBitmap(const TBitmap32& expected, const TBitmap32& actual) {
    return Verdict(Difference(ImageOf(expected), ImageOf(actual)));
}

// True when every pixel within `border` of an edge equals the source's.
inline ::testing::AssertionResult BorderKept(const TBitmap32& source, const TBitmap32& result,
                                             std::int32_t border) {
    return Verdict(BorderChange(ImageOf(source), ImageOf(result), border));
}

// Counts change notifications of a bitmap while it lives.
class NotificationCounter {
  public:
    explicit NotificationCounter(TBitmap32& bitmap)
        : bitmap_(bitmap), id_(bitmap.AddChangeObserver([this] { ++count_; })) {}
    ~NotificationCounter() { bitmap_.RemoveChangeObserver(id_); }
    int count() const { return count_; }

  private:
    TBitmap32& bitmap_;
    TBitmap32::ObserverId id_;
    int count_ = 0;
};

// Test names for targets: "packed_avx2", "plain_scalar".
inline std::string TargetTestName(const ::testing::TestParamInfo<TTarget>& info) {
    std::string name = TargetName(info.param);
    name[name.find('/')] = '_';
    return name;
}

}  // namespace orvane::testing
