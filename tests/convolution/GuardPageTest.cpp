// Every slot of every target, and the classic routines, on bitmaps whose pixels end right before
// an inaccessible page or start right after one: a load or store past either end of the image
// faults at once, at every vector width and in the optimised build, where no sanitizer watches.
// Each result must also be the one the target's kind gives without vectors on ordinary bitmaps.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "GuardedPixels.h"
#include "TestImages.h"
#include "convolution/Kernels.h"
#include "convolution/classic/MMXFixed.h"
#include "convolution/classic/PixelPtr.h"
#include "convolution/classic/Scanline.h"
#include "convolution/dispatch/Sides.h"
#include "convolution/dispatch/Variants.h"

namespace orvane {
namespace {

using testing::GuardedPixels;
using testing::GuardSideName;
using testing::MakeRandom;
using testing::SameBitmap;
using testing::TGuardSide;

using TSize = std::pair<std::int32_t, std::int32_t>;

// Widths on no multiple of a vector, around each width's one-vector threshold and past the 5x5
// bodies' 256-pixel chunks; heights from one row (nothing filtered) to past the 7x7 kernel's.
constexpr TSize kSizes[] = {{1, 1},  {2, 2},   {3, 3},   {5, 1},   {7, 2}, {13, 3},
                            {17, 4}, {33, 5},  {67, 6},  {131, 3}, {5, 9}, {23, 7},
                            {33, 8}, {67, 11}, {265, 7}, {613, 9}};
constexpr TSize kFewSizes[] = {{3, 3}, {13, 5}, {67, 8}};
constexpr TGuardSide kSides[] = {TGuardSide::kEnd, TGuardSide::kStart};

// The case under way, for the fault report: a fault ends the binary before an assertion can
// name it.
char gCase[200];
constexpr int kSignals[] = {SIGSEGV, SIGBUS};
struct sigaction gPrevious[std::size(kSignals)];

void PutText(const char* text) {
    if (write(STDERR_FILENO, text, std::strlen(text)) < 0) return;
}

// Names the case and the address, then puts the previous handler back and returns: the access
// faults again and ends the binary as it would have, or the sanitizer reports it.
void ReportFault(int signal, siginfo_t* info, void*) {
    char address[19] = "0x";
    auto value = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (int i = 17; i >= 2; --i, value >>= 4) address[i] = "0123456789abcdef"[value & 15];
    PutText("\nguard page test: fault at ");
    PutText(address);
    PutText(" in ");
    PutText(gCase);
    PutText("\n");
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (kSignals[i] == signal) sigaction(signal, &gPrevious[i], nullptr);
    }
}

// Reports a fault while it lives.
class FaultReport {
  public:
    FaultReport() {
        struct sigaction action {};
        action.sa_sigaction = &ReportFault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], &action, &gPrevious[i]);
        }
    }
    ~FaultReport() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            sigaction(kSignals[i], &gPrevious[i], nullptr);
        }
    }
    FaultReport(const FaultReport&) = delete;
    FaultReport& operator=(const FaultReport&) = delete;
};

// One routine with its arguments bound; the classic routines ignore the table.
struct TCall {
    std::string name;
    std::function<void(const TVariantTable&, TBitmap32&, const TBitmap32&)> run;
};

std::vector<TCall> FixedFilterCalls() {
    return {
        {"GaussianBlur", [](const TVariantTable& t, TBitmap32& d,
                            const TBitmap32& s) { t.GaussianBlurProc(d, s); }},
        {"Sharpen",
         [](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) { t.SharpenProc(d, s); }},
    };
}

// The catalogue and two seeded random kernels (sums that wrap and saturate), each through the
// unit, shift and divide slots, the shift and bias changing from kernel to kernel.
template <class Kernel, auto kUnit, auto kShift, auto kDivide>
std::vector<TCall> KernelCalls(const std::string& family, std::span<const Kernel> catalogue) {
    constexpr auto kTapCount = static_cast<std::int32_t>(std::tuple_size_v<decltype(Kernel::taps)>);
    std::vector<Kernel> kernels(catalogue.begin(), catalogue.end());
    std::mt19937 random(7);
    for (int i = 0; i < 2; ++i) kernels.push_back(testing::RandomKernel<Kernel>(random));
    std::vector<TCall> calls;
    for (std::size_t i = 0; i < kernels.size(); ++i) {
        const Kernel k = kernels[i];
        const auto shift = static_cast<std::int32_t>(i % 9);
        const auto bias = static_cast<std::int32_t>(i * 37 % 61) - 30;
        const std::string name = family + " kernel " + std::to_string(i);
        calls.push_back(
            {name + " unit", [k](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
                 (t.*kUnit)(d, s, k, kTapCount);
             }});
        calls.push_back(
            {name + " shift " + std::to_string(shift) + " bias " + std::to_string(bias),
             [k, shift, bias](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
                 (t.*kShift)(d, s, k, kTapCount, shift, bias);
             }});
        calls.push_back({name + " divide bias " + std::to_string(bias),
                         [k, bias](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
                             (t.*kDivide)(d, s, k, kTapCount, bias);
                         }});
    }
    return calls;
}

std::vector<TCall> Convolve3x3Calls() {
    return KernelCalls<TConvolutionKernel3x3, &TVariantTable::Convolve3x3UnitProc,
                       &TVariantTable::Convolve3x3ShiftProc, &TVariantTable::Convolve3x3DivideProc>(
        "3x3", Filters3x3);
}

std::vector<TCall> Convolve5x5Calls() {
    return KernelCalls<TConvolutionKernel5x5, &TVariantTable::Convolve5x5UnitProc,
                       &TVariantTable::Convolve5x5ShiftProc, &TVariantTable::Convolve5x5DivideProc>(
        "5x5", Filters5x5);
}

// A binomial blur, the outer product of 1 6 15 20 15 6 1 with itself, and a seeded random kernel.
std::vector<TCall> Convolve7x7Calls() {
    constexpr std::int32_t kRow[7] = {1, 6, 15, 20, 15, 6, 1};
    TConvolutionKernel7x7 blur{{}, 4096};
    for (int i = 0; i < 49; ++i) blur.taps[i] = kRow[i / 7] * kRow[i % 7];
    std::mt19937 random(11);
    struct TCase {
        const char* name;
        TConvolutionKernel7x7 kernel;
        std::int32_t bias;
    };
    std::vector<TCall> calls;
    for (const TCase& c :
         {TCase{"7x7 blur", blur, 0},
          TCase{"7x7 random", testing::RandomKernel<TConvolutionKernel7x7>(random), -9}}) {
        calls.push_back({c.name, [c](const TVariantTable& t, TBitmap32& d, const TBitmap32& s) {
                             t.Convolve7x7DivideProc(d, s, c.kernel, 49, c.bias);
                         }});
    }
    return calls;
}

std::vector<TCall> ClassicCalls() {
    std::vector<TCall> calls;
    for (const int i : {1, 6, 35, 42}) {
        const TConvolutionKernel3x3 k = Filters3x3[static_cast<std::size_t>(i)];
        calls.push_back({"PixelPtr kernel " + std::to_string(i),
                         [k](const TVariantTable&, TBitmap32& d, const TBitmap32& s) {
                             ConvolvePixelPtr(d, s, k, 9);
                         }});
        calls.push_back({"Scanline kernel " + std::to_string(i),
                         [k](const TVariantTable&, TBitmap32& d, const TBitmap32& s) {
                             if (&d != &s) d.CopyFrom(s);
                             ConvolveScanline(k.taps, static_cast<std::uint16_t>(k.divisor), &d);
                         }});
    }
    calls.push_back({"MMXFixed", [](const TVariantTable&, TBitmap32& d, const TBitmap32& s) {
                         ConvolveMMXFixed(s, d, 0);
                     }});
    return calls;
}

std::vector<TCall> EverySlotCall() {
    std::vector<TCall> calls;
    for (auto&& part :
         {FixedFilterCalls(), Convolve3x3Calls(), Convolve5x5Calls(), Convolve7x7Calls()}) {
        calls.insert(calls.end(), part.begin(), part.end());
    }
    return calls;
}

TBitmap32& Guard(TBitmap32& bitmap, TGuardSide side) {
    bitmap.SetPixelAllocator(GuardedPixels(side));
    return bitmap;
}

// Each call on every size, source and destination guarded on each side (or one guarded bitmap
// as both), against the same call through `reference` on ordinary bitmaps.
void CheckCalls(const TVariantTable& table, const TVariantTable& reference,
                const std::string& target, std::span<const TCall> calls,
                std::span<const TSize> sizes, bool asBoth) {
    const FaultReport report;
    TBitmap32 source;
    for (const auto& [w, h] : sizes) {
        MakeRandom(source, w, h, static_cast<std::uint32_t>(w * 1000 + h));
        // New destinations for each size: ConvolveMMXFixed keeps what a destination held.
        TBitmap32 expected, guardedSource[2], destination[2];
        for (int i = 0; i < 2; ++i) Guard(guardedSource[i], kSides[i]).CopyFrom(source);
        for (int i = 0; i < 2; ++i) Guard(destination[i], kSides[i]);
        for (const TCall& call : calls) {
            if (asBoth) {
                expected.CopyFrom(source);
                call.run(reference, expected, expected);
            } else {
                call.run(reference, expected, source);
            }
            for (int i = 0; i < 2; ++i) {
                std::snprintf(gCase, sizeof gCase, "%s, %s guard, %dx%d, %s%s", target.c_str(),
                              GuardSideName(kSides[i]), w, h, call.name.c_str(),
                              asBoth ? ", one bitmap as both" : "");
                if (asBoth) {
                    destination[i].CopyFrom(source);
                    call.run(table, destination[i], destination[i]);
                } else {
                    call.run(table, destination[i], guardedSource[i]);
                }
                ASSERT_TRUE(SameBitmap(expected, destination[i])) << gCase;
            }
        }
    }
}

// The rule under which the bodies load whole vectors either side of a run (JoinedColumn): at
// each of its edges, the last run it admits and the first it refuses.
TEST(SidesWithinRow, AdmitsRunsWhoseNeighbouringVectorsAreTheRowsOwn) {
    struct TCase {
        std::int32_t x, n, width, step;
        bool within;
    };
    constexpr TCase kCases[] = {
        {16, 16, 48, 16, true},    // a vector either side, the row's first and last
        {15, 16, 48, 16, false},   // the vector before starts a pixel before the row
        {16, 16, 47, 16, false},   // the vector after ends a pixel past the row
        {16, 17, 49, 16, true},    // a run off the vector grid
        {16, 17, 48, 16, false},   //
        {8, 240, 256, 8, true},    // a chunk of a row of 8-pixel vectors
        {0, 16, 1024, 16, false},  // the first vector of a row
        {4, 4, 12, 4, true},       // 128-bit vectors
        {4, 4, 11, 4, false},      //
        {1, 1, 3, 1, true},        // one pixel a vector (no vectors): neighbours alike
        {0, 1, 3, 1, false},       //
    };
    for (const TCase& c : kCases) {
        EXPECT_EQ(SidesWithinRow(c.x, c.n, c.width, c.step), c.within)
            << "x " << c.x << ", n " << c.n << ", width " << c.width << ", step " << c.step;
    }
}

// The guard itself: every byte of the buffer is there, the first one past it ("end") or before
// it ("start") is not.
TEST(GuardedPixels, TheFirstByteOutsideFaults) {
    for (const TGuardSide side : kSides) {
        TBitmap32 bitmap;
        Guard(bitmap, side).Resize(5, 3);
        const auto* first = reinterpret_cast<const volatile std::uint8_t*>(bitmap.Pixels().data());
        const auto* last = first + bitmap.Pixels().size_bytes() - 1;
        EXPECT_EQ(*first + *last, 0);
        const auto* outside = side == TGuardSide::kEnd ? last + 1 : first - 1;
        EXPECT_DEATH(static_cast<void>(*outside), "") << GuardSideName(side);
    }
}

class GuardPage : public ::testing::TestWithParam<TTarget> {
  protected:
    void Check(std::span<const TCall> calls, std::span<const TSize> sizes = kSizes,
               bool asBoth = false) {
        const TTarget target = GetParam();
        const TVariantTable reference = VariantTableFor({target.kind, 0});
        CheckCalls(table_, reference, TargetName(target), calls, sizes, asBoth);
    }

    TVariantTable table_ = VariantTableFor(GetParam());
};

TEST_P(GuardPage, FixedFilters) {
    Check(FixedFilterCalls());
}
TEST_P(GuardPage, Convolve3x3) {
    Check(Convolve3x3Calls());
}
TEST_P(GuardPage, Convolve5x5) {
    Check(Convolve5x5Calls());
}
TEST_P(GuardPage, Convolve7x7) {
    Check(Convolve7x7Calls());
}
TEST_P(GuardPage, OneBitmapAsBoth) {
    Check(EverySlotCall(), kFewSizes, true);
}

INSTANTIATE_TEST_SUITE_P(Targets, GuardPage, ::testing::ValuesIn(EverySupportedTarget()),
                         testing::TargetTestName);

// The classic routines have no table: the same calls on ordinary bitmaps are the reference.
TEST(GuardPageClassic, RoutinesMatchOrdinaryBitmaps) {
    const std::vector<TCall> calls = ClassicCalls();
    CheckCalls(VariantTable, VariantTable, "classic", calls, kSizes, false);
    CheckCalls(VariantTable, VariantTable, "classic", calls, kFewSizes, true);
}

}  // namespace
}  // namespace orvane
