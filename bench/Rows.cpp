/*
 * Builds two fixed lists of benchmark rows, each pairing label strings with a small function that
 * runs one convolution. A slot row calls through the table handed to it, so one row can be timed
 * against any table, while a classic row calls its routine directly. Each list is built on the
 * first call and handed out as a span.
 */
#include "bench/Rows.h"

#include <vector>

#include "convolution/classic/MMXFixed.h"
#include "convolution/classic/PixelPtr.h"

namespace orvane::bench {

std::span<const TSlotRow> SlotRows() {
    // Static because the span returned below points into this vector's storage; a plain local
    // would leave it dangling.
    static const std::vector<TSlotRow> rows = {
        {"Convolve3x3Unit", "MeanRemoval", false,
         [](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
             t.Convolve3x3UnitProc(d, s, kMeanRemoval, 9);
         }},
        {"Convolve3x3Unit", "HP1", false,
         [](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
             t.Convolve3x3UnitProc(d, s, kHP1, 9);
         }},
        {"Convolve3x3Shift", "GaussianLowPass", false,
         [](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
             // Shifting by kShift3x3 = 4 divides by 2^4 = 16, the divisor of this kernel, so the
             // scale matches the divide row below.
             t.Convolve3x3ShiftProc(d, s, kGaussianLowPass, 9, kShift3x3, 0);
         }},
        {"Convolve3x3Divide", "GaussianLowPass", true,
         [](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
             t.Convolve3x3DivideProc(d, s, kGaussianLowPass, 9, 0);
         }},
        {"GaussianBlur", "GaussianLowPass", false,
         [](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
             // No kernel is passed here or to Sharpen; the kernel in these two rows is only a
             // label.
             t.GaussianBlurProc(d, s);
         }},
        {"Sharpen", "HP1", false,
         [](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) { t.SharpenProc(d, s); }},
        {"Convolve5x5Unit", "Laplacian5", false,
         [](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
             t.Convolve5x5UnitProc(d, s, kLaplacian5, 25);
         }},
        {"Convolve5x5Shift", "Binomial5", false,
         [](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
             // kShift5x5 = 8 gives 2^8 = 256, Binomial5's divisor.
             t.Convolve5x5ShiftProc(d, s, kBinomial5, 25, kShift5x5, 0);
         }},
        {"Convolve5x5Divide", "Binomial5", true,
         [](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
             t.Convolve5x5DivideProc(d, s, kBinomial5, 25, 0);
         }},
        {"Convolve7x7Divide", "Binomial7", true,
         [](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
             // The row 1, 6, 15, 20, 15, 6, 1 sums to 64, so the 49 taps sum to 64 * 64 = 4096,
             // the kernel's divisor.
             t.Convolve7x7DivideProc(d, s, kBinomial7, 49, 0);
         }},
    };
    return rows;
}

std::span<const TClassicRow> ClassicRows() {
    // ConvolveMMXFixed takes the source first and the destination second, the reverse of
    // ConvolvePixelPtr; its lambda swaps them so that every row is called the same way. It also
    // gets no kernel argument.
    static const std::vector<TClassicRow> rows = {
        {"MMXFixed", "MeanRemoval", "packed/fixed",
         [](TBitmap32& d, const TBitmap32& s) { ConvolveMMXFixed(s, d, 0); }},
        {"PixelPtr", "MeanRemoval", "plain/scalar",
         [](TBitmap32& d, const TBitmap32& s) { ConvolvePixelPtr(d, s, kMeanRemoval, 9); }},
        {"PixelPtr", "GaussianLowPass", "plain/scalar",
         [](TBitmap32& d, const TBitmap32& s) { ConvolvePixelPtr(d, s, kGaussianLowPass, 9); }},
        {"PixelPtr", "HP1", "plain/scalar",
         [](TBitmap32& d, const TBitmap32& s) { ConvolvePixelPtr(d, s, kHP1, 9); }},
    };
    return rows;
}

}  // namespace orvane::bench
