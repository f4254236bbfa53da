// What the benchmarks time: the kernels the window's runs use, so each figure stands for a
// button, and the slot routines called with them. The rows for every form and the rows on
// several threads are made from this one list.
#pragma once

#include <functional>
#include <span>

#include "convolution/Kernels.h"
#include "convolution/dispatch/Variants.h"

namespace orvane::bench {

inline const TConvolutionKernel3x3& kMeanRemoval = Filters3x3[6];
inline const TConvolutionKernel3x3& kGaussianLowPass = Filters3x3[5];  // divisor 16
inline const TConvolutionKernel3x3& kHP1 = Filters3x3[7];
inline const TConvolutionKernel5x5& kBinomial5 = Filters5x5[1];  // divisor 256
inline const TConvolutionKernel5x5& kLaplacian5 = Filters5x5[4];
inline constexpr std::int32_t kShift3x3 = 4;
inline constexpr std::int32_t kShift5x5 = 8;

constexpr TConvolutionKernel7x7 MakeBinomial7() {
    constexpr std::array<std::int32_t, 7> row{1, 6, 15, 20, 15, 6, 1};
    TConvolutionKernel7x7 kernel{};
    for (std::size_t i = 0; i < 49; ++i) kernel.taps[i] = row[i / 7] * row[i % 7];
    kernel.divisor = 4096;
    return kernel;
}
inline constexpr TConvolutionKernel7x7 kBinomial7 = MakeBinomial7();

using TRowCall = std::function<void(const TVariantTable&, TBitmap32&, const TBitmap32&)>;

// A slot routine with its kernel. The divide routines run the shift kernels, so the cost of the
// division shows against the shift; they, and the 7x7, exist in plain form only.
struct TSlotRow {
    const char* routine;  // "Convolve3x3Unit": the slot, without "Proc"
    const char* kernel;   // "MeanRemoval"
    bool plainOnly;
    TRowCall call;
};
std::span<const TSlotRow> SlotRows();

// The routines the window calls directly, without the table.
struct TClassicRow {
    const char* routine;
    const char* kernel;
    const char* form;  // "plain/scalar", "packed/fixed"
    std::function<void(TBitmap32&, const TBitmap32&)> call;
};
std::span<const TClassicRow> ClassicRows();

}  // namespace orvane::bench
