// Golden checksums: every routine of the library, every form of it, against one stored value.
//
// The other convolution tests compare each vector width with the lane emulation, so a fault
// copied into both, or made in the emulation itself, passes them. Here each case (a routine, a
// kernel, a bias) is run on a fixed set of seeded images and the output is reduced to one
// CRC-32 (platform/Crc32.h: zlib's, reflected polynomial 0xEDB88320, initial value and final
// XOR 0xFFFFFFFF) over the bytes of every output pixel in memory order (blue, green, red,
// alpha; rows top to bottom), image after image in kImages order. The colour distances hash
// their results instead, as 32-bit little-endian words. Every form of a kind must give that
// kind's value: the packed 16-bit lane forms on every width this processor runs and the
// emulation, and the plain 32-bit forms on every width and the scalar code. Where the two
// kinds differ by design (wrapped products, saturated sums, 16-bit shifts), a row holds two
// different values; where they agree by contract, the two columns must be equal.
//
// The values were generated from the scalar code (the lane emulation and the scalar plain
// forms). To regenerate them, or to fill in a row added with zero checksums, run
//
//     ORVANE_PRINT_GOLDEN=1 convolution_tests --gtest_filter='GoldenChecksums.*'
//
// and paste the printed rows over kGolden; the diff should touch only the rows you meant to
// change. Regenerate only when an output change is intended, never to make this test pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TestImages.h"
#include "convolution/Kernels.h"
#include "convolution/classic/MMXFixed.h"
#include "convolution/classic/PixelPtr.h"
#include "convolution/classic/Scanline.h"
#include "convolution/dispatch/Bands.h"
#include "convolution/dispatch/Threads.h"
#include "convolution/dispatch/Variants.h"
#include "platform/Crc32.h"

namespace orvane {
namespace {

struct Form {
    TFormKind kind;
    std::string name;
    bool scalar;  // the emulation or the scalar plain code: what the golden values come from
    TVariantTable table;
};

// Runs body(form) on each target this processor runs, both kinds, the one without vectors
// first. The only place that knows how forms are chosen.
template <class Body>
void ForEachForm(const Body& body) {
    for (const TTarget target : EverySupportedTarget()) {
        body(Form{target.kind, TargetName(target), target.width == 0, VariantTableFor(target)});
    }
}

// ---- Cases -------------------------------------------------------------------------------

// What a row runs: the dispatchers (which pick the unit, shift or divide slot from the divisor
// and the bias), the other slots as they stand, and the single-form routines.
enum Routine : std::uint8_t {
    kConvolve3x3,
    kConvolve5x5,
    kConvolvePreset5x5,  // kernel "preset N"
    kConvolve7x7DivideProc,
    kGaussianBlurProc,
    kSharpenProc,
    kColorDistanceSqProc,
    kColorDistanceAbsProc,
    kConvolveScanline,
    kConvolvePixelPtr,
    kConvolveMMXFixed,
};

struct RoutineInfo {
    std::string_view name;
    bool kindsAgree;  // the packed and plain forms give the same bits by contract
};

// clang-format off
constexpr RoutineInfo kRoutines[] = {
    {"kConvolve3x3", false},
    {"kConvolve5x5", false},
    {"kConvolvePreset5x5", false},
    {"kConvolve7x7DivideProc", true},
    {"kGaussianBlurProc", true},
    {"kSharpenProc", true},
    {"kColorDistanceSqProc", true},
    {"kColorDistanceAbsProc", true},
    {"kConvolveScanline", true},
    {"kConvolvePixelPtr", true},
    {"kConvolveMMXFixed", true},
};
// clang-format on
static_assert(std::size(kRoutines) == kConvolveMMXFixed + 1);

template <class Kernel>
struct Named {
    std::string_view name;
    Kernel kernel;
};

// A kernel whose tap in row r and column c is tap(r, c).
template <int N, class Kernel, class Tap>
constexpr Kernel MakeKernel(std::int32_t divisor, Tap tap) {
    Kernel kernel{};
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c < N; ++c) kernel.taps[N * r + c] = tap(r, c);
    }
    kernel.divisor = divisor;
    return kernel;
}
template <class Tap>
constexpr TConvolutionKernel5x5 Kernel5x5(std::int32_t divisor, Tap tap) {
    return MakeKernel<5, TConvolutionKernel5x5>(divisor, tap);
}
template <class Tap>
constexpr TConvolutionKernel7x7 Kernel7x7(std::int32_t divisor, Tap tap) {
    return MakeKernel<7, TConvolutionKernel7x7>(divisor, tap);
}

// Taps that wrap in 16 bits, in 32 bits, or both, in no symmetric arrangement.
constexpr std::int32_t kWrapping[] = {129,   -129,      200,       32767, -32768,
                                      65539, INT32_MIN, INT32_MAX, -1000, 3};
constexpr std::int32_t kBinomial[] = {1, 4, 6, 4, 1};

// Beyond the catalogue: products that wrap, sums that saturate (and come back down, so the
// tap order matters), negative sums under a logical shift, shifts of 16 and 31, divisor 0,
// negative divisors and INT_MIN / -1.
constexpr Named<TConvolutionKernel3x3> kExtreme3x3[] = {
    {"wrapping taps", {{129, -129, 32767, -32768, 65539, 200, INT32_MIN, INT32_MAX, -1000}, 1}},
    {"saturating sums, last -32768", {{127, 127, 127, 127, 127, 127, 127, 127, -32768}, 1}},
    {"saturation, then down", {{100, 100, 100, 100, -100, -100, -100, -100, -100}, 1}},
    {"centre 129", {{0, 0, 0, 0, 129, 0, 0, 0, 0}, 1}},
    {"centre -3 over 256", {{0, 0, 0, 0, -3, 0, 0, 0, 0}, 256}},
    {"binomial over 2^16", {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 65536}},
    {"binomial over INT_MIN", {{1, 2, 1, 2, 4, 2, 1, 2, 1}, INT32_MIN}},
    {"mean removal over 0", {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 0}},
    {"binomial over -4", {{1, 2, 1, 2, 4, 2, 1, 2, 1}, -4}},
    {"edges over 3", {{-1, 2, -1, 2, -7, 2, -1, 2, -1}, 3}},
    {"INT_MIN over -1", {{INT32_MIN, 0, 0, 0, 1, 0, 0, 0, 0}, -1}},
    {"large taps over 65537", {{300000, -70000, 0, 0, 65537, 0, 0, -250000, 1}, 65537}},
};

constexpr Named<TConvolutionKernel5x5> kExtreme5x5[] = {
    {"wrapping taps", Kernel5x5(1, [](int r, int c) { return kWrapping[(5 * r + c) % 10]; })},
    {"centre 200", Kernel5x5(1, [](int r, int c) { return r == 2 && c == 2 ? 200 : 0; })},
    {"saturating rows over 256", Kernel5x5(256, [](int, int) { return 60; })},
    {"negative rows over 256", Kernel5x5(256, [](int, int c) { return c == 2 ? 1 : -2; })},
    {"binomial over 2^16",
     Kernel5x5(65536, [](int r, int c) { return kBinomial[r] * kBinomial[c]; })},
    {"binomial over INT_MIN",
     Kernel5x5(INT32_MIN, [](int r, int c) { return kBinomial[r] * kBinomial[c]; })},
    {"Laplacian over 0", TConvolutionKernel5x5{Filters5x5[4].taps, 0}},
    {"ramp over 3", Kernel5x5(3, [](int r, int c) { return (5 * r + c) % 7 - 3; })},
    {"INT_MIN over -1",
     Kernel5x5(-1, [](int r, int c) { return r + c == 0 ? INT32_MIN : r == 2 && c == 2; })},
};

constexpr Named<TConvolutionKernel7x7> kKernels7x7[] = {
    {"identity", Kernel7x7(1, [](int r, int c) { return r == 3 && c == 3 ? 1 : 0; })},
    {"box over 49", Kernel7x7(49, [](int, int) { return 1; })},
    {"gradient over 7", Kernel7x7(7, [](int, int c) { return c - 3; })},
    {"wrapping taps over 3",
     Kernel7x7(3, [](int r, int c) { return kWrapping[(7 * r + c) % 10]; })},
    {"mean removal over 0", Kernel7x7(0, [](int r, int c) { return r == 3 && c == 3 ? 49 : -1; })},
    {"INT_MIN over -1",
     Kernel7x7(-1, [](int r, int c) { return r + c == 0 ? INT32_MIN : r == 3 && c == 3; })},
};

// A catalogue entry by its name, or one of the extremes above. (By value: a sanitizer build
// cannot compare an element's address with nullptr in a constant expression.)
constexpr std::optional<TConvolutionKernel3x3> Find3x3(std::string_view name) {
    for (std::size_t i = 0; i < FilterNames3x3.size(); ++i) {
        if (FilterNames3x3[i] == name) return Filters3x3[i];
    }
    for (const auto& named : kExtreme3x3) {
        if (named.name == name) return named.kernel;
    }
    return std::nullopt;
}

// "preset N" names the index handed to ConvolvePreset5x5.
constexpr int PresetIndex(std::string_view name) {
    if (!name.starts_with("preset ") || name.size() != 8) return -1;
    const int index = name[7] - '0';
    return index >= 0 && index < static_cast<int>(Filters5x5.size()) ? index : -1;
}

template <class Kernel, std::size_t N>
constexpr std::optional<Kernel> FindNamed(const Named<Kernel> (&list)[N], std::string_view name) {
    for (const auto& named : list) {
        if (named.name == name) return named.kernel;
    }
    return std::nullopt;
}

struct Case {
    Routine routine;
    std::string_view kernel;
    std::int32_t bias;
    std::uint32_t packed;
    std::uint32_t plain;
};

// clang-format off
constexpr Case kGolden[] = {
    // routine, kernel, bias, CRC-32 of the packed forms, CRC-32 of the plain forms
    {kConvolve3x3, "No filtering", 0, 0xD138C3A4, 0xD138C3A4},
    {kConvolve3x3, "Mean removal high pass", 0, 0xEED5A623, 0xEED5A623},
    {kConvolve3x3, "HP1 high pass", 0, 0xE95CEC34, 0xE95CEC34},
    {kConvolve3x3, "Laplacian 2 edge enhance", 0, 0x5C93E7F5, 0x5C93E7F5},
    {kConvolve3x3, "Color emboss", 0, 0x2FE92F26, 0x2FE92F26},
    {kConvolve3x3, "Gaussian low pass", 0, 0xDF036D9B, 0xDF036D9B},
    {kConvolve3x3, "Sharpen", 0, 0xC3B73CF2, 0xC3B73CF2},
    {kConvolve3x3, "Soften", 0, 0x8C0D199B, 0x8C0D199B},
    {kConvolve3x3, "Average Low pass", 0, 0x44A96F53, 0x44A96F53},
    {kConvolve3x3, "LP3 low pass", 0, 0x8B79E246, 0x8B79E246},
    {kConvolve3x3, "Soften less", 0, 0x31636B2D, 0x31636B2D},
    {kConvolve3x3, "Mean removal high pass", 20, 0x89F772E5, 0x89F772E5},
    {kConvolve3x3, "Gaussian low pass", -1, 0x275874B4, 0x275874B4},
    {kConvolve3x3, "Gaussian low pass", 65543, 0xA705EBD3, 0x14C84B0D},
    {kConvolve3x3, "Gaussian low pass", INT32_MAX, 0x275874B4, 0x8D0DC42A},
    {kConvolve3x3, "Gaussian low pass", INT32_MIN, 0xDF036D9B, 0x8D0DC42A},
    {kConvolve3x3, "Average Low pass", -70000, 0x8D0DC42A, 0x8D0DC42A},
    {kConvolve3x3, "wrapping taps", 0, 0xDAD048AB, 0xF116F277},
    {kConvolve3x3, "saturating sums, last -32768", 0, 0xF36CFC31, 0xBA472C73},
    {kConvolve3x3, "saturation, then down", 0, 0xEEA4455B, 0x15322965},
    {kConvolve3x3, "centre 129", 0, 0xDDB574E0, 0x79D28798},
    {kConvolve3x3, "centre -3 over 256", 0, 0x92D588FC, 0xA0570E7E},
    {kConvolve3x3, "binomial over 2^16", 300, 0x14C84B0D, 0x14C84B0D},
    {kConvolve3x3, "binomial over INT_MIN", 7, 0xAFA1B105, 0xAFA1B105},
    {kConvolve3x3, "mean removal over 0", -5, 0x3554C16A, 0x3554C16A},
    {kConvolve3x3, "binomial over -4", 300, 0x6F37E650, 0x6F37E650},
    {kConvolve3x3, "edges over 3", 10, 0x321FF9ED, 0x321FF9ED},
    {kConvolve3x3, "INT_MIN over -1", 0, 0x7CD534EA, 0x7CD534EA},
    {kConvolve3x3, "large taps over 65537", 100, 0xD7CA3B24, 0xD7CA3B24},
    {kConvolvePreset5x5, "preset 0", 0, 0xD138C3A4, 0xD138C3A4},
    {kConvolvePreset5x5, "preset 1", 0, 0x24386390, 0x6964CE10},
    {kConvolvePreset5x5, "preset 2", 0, 0x77F236AF, 0x77F236AF},
    {kConvolvePreset5x5, "preset 3", 0, 0xF6B0E0E5, 0xF6B0E0E5},
    {kConvolvePreset5x5, "preset 4", 0, 0xF4F80DBC, 0xF4F80DBC},
    {kConvolvePreset5x5, "preset 5", 0, 0xC86F668E, 0xC86F668E},
    {kConvolvePreset5x5, "preset 6", 0, 0x6CF0317B, 0x6CF0317B},
    {kConvolvePreset5x5, "preset 1", -40, 0x1EF1021E, 0x954ED635},
    {kConvolvePreset5x5, "preset 4", 65543, 0xD2DAFFD9, 0xC5C5BEDF},
    {kConvolve5x5, "wrapping taps", 0, 0x9FAAAB8E, 0x3EE46519},
    {kConvolve5x5, "centre 200", 0, 0x84D03398, 0x1BEE60EC},
    {kConvolve5x5, "saturating rows over 256", -500, 0x5F6A03BD, 0x31342F51},
    {kConvolve5x5, "negative rows over 256", -1100, 0xCB8FD218, 0xC5C5BEDF},
    {kConvolve5x5, "binomial over 2^16", 65543, 0x08E90CD6, 0xC5C5BEDF},
    {kConvolve5x5, "binomial over INT_MIN", 100, 0xA10C607B, 0xA10C607B},
    {kConvolve5x5, "Laplacian over 0", -20, 0xFD93001C, 0xFD93001C},
    {kConvolve5x5, "ramp over 3", 2, 0x6A486A1B, 0x6A486A1B},
    {kConvolve5x5, "INT_MIN over -1", 0, 0x8F250F20, 0x8F250F20},
    {kConvolve7x7DivideProc, "identity", 0, 0xD138C3A4, 0xD138C3A4},
    {kConvolve7x7DivideProc, "box over 49", 0, 0x60C8B966, 0x60C8B966},
    {kConvolve7x7DivideProc, "gradient over 7", 128, 0x41A92E5C, 0x41A92E5C},
    {kConvolve7x7DivideProc, "wrapping taps over 3", 0, 0xF57E20B7, 0xF57E20B7},
    {kConvolve7x7DivideProc, "mean removal over 0", 0, 0x186FE54C, 0x186FE54C},
    {kConvolve7x7DivideProc, "INT_MIN over -1", 0, 0x03B8863C, 0x03B8863C},
    {kConvolve7x7DivideProc, "box over 49", INT32_MAX, 0x6581A810, 0x6581A810},
    {kGaussianBlurProc, "", 0, 0xDF036D9B, 0xDF036D9B},
    {kSharpenProc, "", 0, 0xE95CEC34, 0xE95CEC34},
    {kColorDistanceSqProc, "", 0, 0xB3805DA3, 0xB3805DA3},
    {kColorDistanceAbsProc, "", 0, 0x0D033FB5, 0x0D033FB5},
    {kConvolveScanline, "Mean removal high pass", 0, 0x6745A46B, 0x6745A46B},
    {kConvolveScanline, "HP1 high pass", 0, 0xD6A90292, 0xD6A90292},
    {kConvolveScanline, "edges over 3", 0, 0x0698502F, 0x0698502F},
    {kConvolveScanline, "wrapping taps", 0, 0x527F10AF, 0x527F10AF},
    {kConvolveScanline, "mean removal over 0", 0, 0x6745A46B, 0x6745A46B},
    {kConvolvePixelPtr, "Mean removal high pass", 0, 0x6745A46B, 0x6745A46B},
    {kConvolvePixelPtr, "Gaussian low pass", 0, 0x62674CEC, 0x62674CEC},
    {kConvolvePixelPtr, "HP1 high pass", 0, 0xD6A90292, 0xD6A90292},
    {kConvolvePixelPtr, "wrapping taps", 0, 0x527F10AF, 0x527F10AF},
    {kConvolvePixelPtr, "binomial over -4", 0, 0xCA3134AB, 0xCA3134AB},
    {kConvolvePixelPtr, "mean removal over 0", 0, 0x6745A46B, 0x6745A46B},
    {kConvolvePixelPtr, "INT_MIN over -1", 0, 0xC054EE05, 0xC054EE05},
    {kConvolveMMXFixed, "", 0, 0x1F92683A, 0x1F92683A},
};
// clang-format on

// Every row names a kernel its routine takes, and takes a bias only where the routine does.
constexpr bool WellFormed(const Case& c) {
    switch (c.routine) {
        case kConvolve3x3:
            return Find3x3(c.kernel).has_value();
        case kConvolve5x5:
            return FindNamed(kExtreme5x5, c.kernel).has_value();
        case kConvolvePreset5x5:
            return PresetIndex(c.kernel) >= 0;
        case kConvolve7x7DivideProc:
            return FindNamed(kKernels7x7, c.kernel).has_value();
        case kConvolveScanline: {
            const std::optional<TConvolutionKernel3x3> kernel = Find3x3(c.kernel);
            return kernel.has_value() && kernel->divisor >= 0 && kernel->divisor <= 65535 &&
                   c.bias == 0;
        }
        case kConvolvePixelPtr:
            return Find3x3(c.kernel).has_value() && c.bias == 0;
        default:
            return c.kernel.empty() && c.bias == 0;
    }
}
static_assert(std::ranges::all_of(kGolden, WellFormed));

// Widths and heights that leave one pixel, a 2x2 block, a single interior column, vector
// tails on every width, and (300) more than one column chunk of the wide lane forms.
struct ImageSize {
    std::int32_t width, height;
};
constexpr ImageSize kImages[] = {{1, 1},  {2, 2},  {3, 11},  {6, 6},
                                 {17, 5}, {33, 9}, {67, 23}, {300, 7}};

// ---- Seeded images and the checksum ------------------------------------------------------

// SplitMix64: fixed by its constants, unlike the standard library's distributions.
class SplitMix64 {
  public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

  private:
    std::uint64_t state_;
};

void MakeSeeded(TBitmap32& bitmap, ImageSize size, std::uint64_t seed) {
    bitmap.Resize(size.width, size.height);
    SplitMix64 random(seed);
    for (TColor32& pixel : bitmap.Pixels()) pixel = static_cast<TColor32>(random.Next() >> 32);
}

// ---- Running a case ----------------------------------------------------------------------

// The case's output on one source, word by word.
template <class Sink>
void RunCase(const TVariantTable& table, const Case& c, const TBitmap32& source,
             TBitmap32& destination, const Sink& sink) {
    if (c.routine == kColorDistanceSqProc || c.routine == kColorDistanceAbsProc) {
        const TColorDistanceProc distance = c.routine == kColorDistanceSqProc
                                                ? table.ColorDistanceSqProc
                                                : table.ColorDistanceAbsProc;
        // Each pixel against the next one and against its complement (every byte 255 apart).
        const std::span<const TColor32> pixels = source.Pixels();
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            sink(static_cast<std::uint32_t>(distance(pixels[i], pixels[(i + 1) % pixels.size()])));
            sink(static_cast<std::uint32_t>(distance(pixels[i], ~pixels[i])));
        }
        return;
    }
    // Whatever a routine leaves unwritten shows as this pattern (ConvolveMMXFixed's border).
    destination.Resize(source.Width(), source.Height());
    std::ranges::fill(destination.Pixels(), 0x5AC3E187u);
    switch (c.routine) {
        case kConvolve3x3:
            Convolve3x3(table, destination, source, *Find3x3(c.kernel), 9, c.bias);
            break;
        case kConvolve5x5:
            Convolve5x5(table, destination, source, *FindNamed(kExtreme5x5, c.kernel), 25, c.bias);
            break;
        case kConvolvePreset5x5:
            ConvolvePreset5x5(table, destination, source,
                              static_cast<std::uint8_t>(PresetIndex(c.kernel)), c.bias);
            break;
        case kConvolve7x7DivideProc:
            table.Convolve7x7DivideProc(destination, source, *FindNamed(kKernels7x7, c.kernel), 49,
                                        c.bias);
            break;
        case kGaussianBlurProc:
            table.GaussianBlurProc(destination, source);
            break;
        case kSharpenProc:
            table.SharpenProc(destination, source);
            break;
        case kConvolveScanline: {
            const TConvolutionKernel3x3 kernel = *Find3x3(c.kernel);
            destination.CopyFrom(source);
            ConvolveScanline(kernel.taps, static_cast<std::uint16_t>(kernel.divisor), &destination);
            break;
        }
        case kConvolvePixelPtr:
            ConvolvePixelPtr(destination, source, *Find3x3(c.kernel), 9);
            break;
        case kConvolveMMXFixed:
            ConvolveMMXFixed(source, destination, 0);
            break;
        default:
            break;
    }
    for (const TColor32 pixel : destination.Pixels()) sink(pixel);
}

struct Checksums {
    std::uint32_t all;                  // the stored value: every image in turn
    std::vector<std::uint32_t> images;  // each image on its own, to say where a form differs
};

Checksums Checksum(const TVariantTable& table, const Case& c) {
    TCrc32 all;
    Checksums sums;
    TBitmap32 source, destination;
    for (std::size_t i = 0; i < std::size(kImages); ++i) {
        MakeSeeded(source, kImages[i], 0x0DDBA11u + i);
        TCrc32 image;
        RunCase(table, c, source, destination, [&](std::uint32_t word) {
            all.AddWord(word);
            image.AddWord(word);
        });
        sums.images.push_back(image.Value());
    }
    sums.all = all.Value();
    return sums;
}

std::string Describe(const Case& c) {
    std::string text(kRoutines[c.routine].name.substr(1));
    if (!c.kernel.empty()) text += " \"" + std::string(c.kernel) + "\"";
    if (c.bias != 0) text += " bias " + std::to_string(c.bias);
    return text;
}

std::string SourceLiteral(std::int32_t value) {
    if (value == INT32_MIN) return "INT32_MIN";
    if (value == INT32_MAX) return "INT32_MAX";
    return std::to_string(value);
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Which images a form's output differs on from the scalar code's, as "17x5 33x9".
std::string DifferingImages(const std::vector<std::uint32_t>& actual,
                            const std::vector<std::uint32_t>& scalar) {
    std::string text;
    for (std::size_t i = 0; i < actual.size() && i < scalar.size(); ++i) {
        if (actual[i] == scalar[i]) continue;
        text += ' ';
        text += std::to_string(kImages[i].width);
        text += 'x';
        text += std::to_string(kImages[i].height);
    }
    return text;
}

TEST(GoldenChecksums, KindsThatAgreeByContractShareOneValue) {
    for (const Case& c : kGolden) {
        if (kRoutines[c.routine].kindsAgree) {
            EXPECT_EQ(Hex(c.packed), Hex(c.plain)) << Describe(c);
        }
    }
}

TEST(GoldenChecksums, EveryFormReproducesTheStoredValue) {
    const bool print = std::getenv("ORVANE_PRINT_GOLDEN") != nullptr;
    // The scalar forms' results per kind and case, to tell a form's own fault from a change
    // of the scalar code.
    std::vector<Checksums> scalar[2];
    ForEachForm([&](const Form& form) {
        const auto kind = static_cast<std::size_t>(form.kind);
        if (print && !form.scalar) return;
        for (std::size_t i = 0; i < std::size(kGolden); ++i) {
            const Case& c = kGolden[i];
            Checksums sums = Checksum(form.table, c);
            const std::uint32_t golden = form.kind == TFormKind::kPacked ? c.packed : c.plain;
            if (!print && sums.all != golden) {
                std::string where = " (no scalar run to compare with)";
                if (form.scalar) {
                    where = " (the scalar code itself)";
                } else if (i < scalar[kind].size()) {
                    const std::string images = DifferingImages(sums.images, scalar[kind][i].images);
                    where = images.empty() ? " (as the scalar code: it changed)"
                                           : ", differs from the scalar code on" + images;
                }
                ADD_FAILURE() << form.name << " " << Describe(c) << ": " << Hex(sums.all)
                              << ", stored " << Hex(golden) << where;
            }
            if (form.scalar) scalar[kind].push_back(std::move(sums));
        }
    });
    if (!print) return;
    ASSERT_EQ(scalar[0].size(), std::size(kGolden));
    ASSERT_EQ(scalar[1].size(), std::size(kGolden));
    std::string table;
    for (std::size_t i = 0; i < std::size(kGolden); ++i) {
        const Case& c = kGolden[i];
        table += "    {" + std::string(kRoutines[c.routine].name) + ", \"" + std::string(c.kernel) +
                 "\", " + SourceLiteral(c.bias) + ", " + Hex(scalar[0][i].all) + ", " +
                 Hex(scalar[1][i].all) + "},\n";
    }
    std::printf("%s", table.c_str());
    GTEST_SKIP() << "printed the table from the scalar code instead of checking";
}

// Bands of one row handed to 1, 2, 3 and 8 threads: band edges fall between every two rows,
// on images of 1 to 23 rows, and the threads take the bands in any order.
TEST(GoldenChecksums, AnyThreadCountGivesTheStoredValue) {
    const TBandScope bands(1);
    for (const std::int32_t threads : {1, 2, 3, 8}) {
        const TThreadScope scope(threads);
        ForEachForm([&](const Form& form) {
            for (const Case& c : kGolden) {
                const std::uint32_t golden = form.kind == TFormKind::kPacked ? c.packed : c.plain;
                EXPECT_EQ(Hex(Checksum(form.table, c).all), Hex(golden))
                    << form.name << " " << Describe(c) << " on " << threads << " threads";
            }
        });
    }
}

}  // namespace
}  // namespace orvane
