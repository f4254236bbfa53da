// Any split of the interior into bands of rows gives the bits of one pass: every slot of every
// target, bands of 1, 2, 3 and 7 rows, on images whose interior rows are not a multiple of any.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TestImages.h"
#include "convolution/Kernels.h"
#include "convolution/dispatch/Frame.h"
#include "convolution/dispatch/Variants.h"

namespace orvane {
namespace {

using testing::SameBitmap;
using TCall = std::function<void(const TVariantTable&, TBitmap32&, const TBitmap32&)>;

struct TBandCall {
    std::string name;
    TCall call;
};

std::vector<TBandCall> Calls() {
    std::mt19937 random(20261217);
    std::vector<TBandCall> calls;
    // The benchmark's kernels and every divisor class, then random kernels (saturating and
    // wrapping lanes, wide plain sums) with random biases.
    for (const std::size_t i : {0u, 1u, 5u, 6u, 7u, 9u, 14u}) {
        calls.push_back({"3x3 catalogue " + std::to_string(i),
                         [i](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
                             Convolve3x3(t, d, s, Filters3x3[i], 9, 0);
                         }});
    }
    for (std::uint8_t preset = 0; preset < Filters5x5.size(); ++preset) {
        calls.push_back({"5x5 preset " + std::to_string(preset),
                         [preset](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
                             ConvolvePreset5x5(t, d, s, preset, 3);
                         }});
    }
    for (int k = 0; k < 6; ++k) {
        const auto k3 = testing::RandomKernel<TConvolutionKernel3x3>(random);
        const auto k5 = testing::RandomKernel<TConvolutionKernel5x5>(random);
        auto k7 = testing::RandomKernel<TConvolutionKernel7x7>(random);
        if (k % 2 == 0) k7.divisor = 64;
        const auto bias = static_cast<std::int32_t>(random() % 600) - 300;
        // The kernel's own divisor (most often the divide slot), then 1 and 4: unit and shift.
        for (const std::int32_t divisor : {k3.divisor, 1, 4}) {
            const TConvolutionKernel3x3 kernel3{k3.taps, divisor};
            const TConvolutionKernel5x5 kernel5{k5.taps, divisor};
            const std::int32_t b = divisor == 1 ? 0 : bias;
            calls.push_back({"random 3x3 " + std::to_string(k) + " / " + std::to_string(divisor),
                             [=](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
                                 Convolve3x3(t, d, s, kernel3, 9, b);
                             }});
            calls.push_back({"random 5x5 " + std::to_string(k) + " / " + std::to_string(divisor),
                             [=](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
                                 Convolve5x5(t, d, s, kernel5, 25, b);
                             }});
        }
        calls.push_back({"random 7x7 " + std::to_string(k),
                         [=](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
                             t.Convolve7x7DivideProc(d, s, k7, 49, bias);
                         }});
    }
    // Separable 7x7 sums beyond 16 bits (their two-part route).
    TConvolutionKernel7x7 binomial{};
    constexpr std::array<std::int32_t, 7> kRow = {1, 6, 15, 20, 15, 6, 1};
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 7; ++c)
            binomial.taps[static_cast<std::size_t>(7 * r + c)] = kRow[r] * kRow[c];
    }
    binomial.divisor = 4096;
    calls.push_back(
        {"separable 7x7", [binomial](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
             t.Convolve7x7DivideProc(d, s, binomial, 49, 0);
         }});
    calls.push_back({"blur", [](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
                         t.GaussianBlurProc(d, s);
                     }});
    calls.push_back({"sharpen", [](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
                         t.SharpenProc(d, s);
                     }});
    return calls;
}

class Bands : public ::testing::TestWithParam<TTarget> {};

TEST_P(Bands, AnySplitGivesTheBitsOfOnePass) {
    const TVariantTable table = VariantTableFor(GetParam());
    const std::vector<TBandCall> calls = Calls();
    // 41 pixels wide: a tail on every width; heights with 1 to 5 interior rows for the 7x7,
    // and more.
    for (const std::int32_t height : {7, 9, 11, 23}) {
        TBitmap32 source;
        testing::MakeRandom(source, 41, height, static_cast<std::uint32_t>(height));
        for (const TBandCall& c : calls) {
            TBitmap32 whole;
            c.call(table, whole, source);
            for (const std::int32_t rows : {1, 2, 3, 7}) {
                const TBandScope bands(rows);
                TBitmap32 split;
                c.call(table, split, source);
                EXPECT_TRUE(SameBitmap(whole, split))
                    << c.name << ", height " << height << ", bands of " << rows;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, Bands, ::testing::ValuesIn(EverySupportedTarget()),
                         testing::TargetTestName);

}  // namespace
}  // namespace orvane
