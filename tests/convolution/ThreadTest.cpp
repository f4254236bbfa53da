// Threads: how a call's rows are split, what a caller may ask for, and that neither the thread
// count, nor several callers at once, nor a scheduler without threads changes the bits. The
// golden checksums on 1, 2, 3 and 8 threads are in GoldenChecksumTest, a process that may start
// no thread in NoThreadTest.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestImages.h"
#include "convolution/Kernels.h"
#include "convolution/classic/MMXFixed.h"
#include "convolution/classic/PixelPtr.h"
#include "convolution/dispatch/Bands.h"
#include "convolution/dispatch/Threads.h"
#include "convolution/dispatch/Variants.h"

namespace orvane {
namespace {

using testing::SameBitmap;

TEST(Threads, CountsACallerMayAskFor) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> count;
    };
    for (const Case& c : {Case{"1", 1}, Case{"all", kAllThreads}, Case{"0", kAllThreads},
                          Case{"1024", 1024}, Case{"1025", {}}, Case{"-1", {}}, Case{"", {}},
                          Case{"2x", {}}, Case{"ALL", {}}, Case{"99999999999", {}}}) {
        EXPECT_EQ(ParseThreadCount(c.text), c.count) << '"' << c.text << '"';
    }
    EXPECT_THROW(TThreadScope(-1), std::invalid_argument);
    EXPECT_THROW(TThreadScope(kMostThreads + 1), std::invalid_argument);

    EXPECT_EQ(ThreadsForCalls(), 1) << "a call without a scope runs on its caller alone";
    {
        const TThreadScope all(kAllThreads);
        EXPECT_EQ(ThreadsForCalls(), AvailableThreads());
        const TThreadScope three(3);
        EXPECT_EQ(ThreadsForCalls(), 3);
    }
    EXPECT_EQ(ThreadsForCalls(), 1);
    std::thread([] { EXPECT_EQ(ThreadsForCalls(), 1) << "a scope is its thread's own"; }).join();
}

TEST(Threads, SplitsOnlyWhatIsWorthSplitting) {
    struct Case {
        std::int32_t rows, width, threads, forced;
        TBandSplit split;
    };
    const std::int32_t least64 = static_cast<std::int32_t>(kLeastPixelsPerBand / 64);
    for (const Case& c : {
             Case{1598, 2560, 1, 0, {1598, 1}},   // one thread: one band
             Case{1598, 2560, 2, 0, {200, 8}},    // the photograph: four bands a thread
             Case{62, 64, 2, 0, {62, 1}},         // 64 x 64: filtered here, whole
             Case{1000, 64, 2, 0, {least64, 2}},  // narrow: bands of the least worth handing on
             Case{5, 64, 8, 1, {1, 5}},           // a forced size splits any image
             Case{5, 64, 1, 2, {2, 3}},
             Case{0, 64, 2, 0, {0, 0}},
         }) {
        const TBandSplit split = SplitIntoBands(1, 1 + c.rows, c.width, c.threads, c.forced);
        EXPECT_EQ(split.rows, c.split.rows) << c.rows << " rows of " << c.width << ", " << c.threads
                                            << " threads, forced " << c.forced;
        EXPECT_EQ(split.count, c.split.count) << c.rows << " rows of " << c.width;
    }
}

// The calls on the threads below: a packed and a plain slot, the 7x7, a fixed filter, and the
// classic routines, which are called directly.
std::vector<std::function<void(TBitmap32&, const TBitmap32&)>> Calls() {
    return {
        [](TBitmap32& d, const TBitmap32& s) { Convolve3x3(d, s, Filters3x3[1], 9, 0); },
        [](TBitmap32& d, const TBitmap32& s) {
            Convolve5x5(VariantTableFor(ProgramForm().Plain()), d, s, Filters5x5[3], 25, 7);
        },
        [](TBitmap32& d, const TBitmap32& s) { ConvolvePreset5x5(d, s, 2, 0); },
        [](TBitmap32& d, const TBitmap32& s) { VariantTable.SharpenProc(d, s); },
        [](TBitmap32& d, const TBitmap32& s) { ConvolvePixelPtr(d, s, Filters3x3[6], 9); },
        [](TBitmap32& d, const TBitmap32& s) { ConvolveMMXFixed(s, d, 0); },
    };
}

// One bitmap as both destination and source: every band reads the one private copy, so no band
// sees rows another has already written.
TEST(Threads, FilteringInPlaceGivesTheBitsOfTwoBitmaps) {
    TBitmap32 source;
    testing::MakeRandom(source, 45, 29, 5);
    const TBandScope bands(1);
    const TThreadScope threads(8);
    for (const auto& call : Calls()) {
        TBitmap32 expected;  // as the image: the fixed filter leaves the border as it finds it
        expected.CopyFrom(source);
        call(expected, source);
        TBitmap32 image;
        image.CopyFrom(source);
        call(image, image);
        EXPECT_TRUE(SameBitmap(expected, image));
    }
}

// The change notification comes as on one thread: as often, and after the last band, so an
// observer that reads the image then sees it finished.
TEST(Threads, NotifiesOnceTheLastBandIsDone) {
    TBitmap32 source;
    testing::MakeRandom(source, 64, 40, 6);
    for (const auto& call : Calls()) {
        const auto observe = [&](std::int32_t threads, std::vector<std::uint32_t>& seen) {
            const TBandScope bands(1);
            const TThreadScope scope(threads);
            TBitmap32 destination;
            destination.Resize(source.Width(), source.Height());
            destination.AddChangeObserver([&] {
                std::uint32_t sum = 0;
                for (const TColor32 p : destination.Pixels()) sum = sum * 31 + p;
                seen.push_back(sum);
            });
            call(destination, source);
        };
        std::vector<std::uint32_t> one, eight;
        observe(1, one);
        observe(8, eight);
        EXPECT_EQ(one, eight);
    }
}

TEST(Threads, ABandsExceptionReachesTheCaller) {
    const TThreadScope threads(4);
    const TBandScope bands(1);
    std::atomic<int> ran{0};
    const auto call = [&] {
        ForEachBand(0, 64, 64, [&](TBand band) {
            ++ran;
            if (band.y0 == 17) throw std::length_error("band 17");
        });
    };
    EXPECT_THROW(call(), std::length_error);
    EXPECT_GE(ran.load(), 1);
}

// Callers on several threads at once, each with its own bitmaps and thread count, sharing the
// program's table.
TEST(Threads, ConcurrentCallersGetTheBitsOfOne) {
    TBitmap32 source;
    testing::MakeRandom(source, 301, 67, 7);
    const auto calls = Calls();
    std::vector<TBitmap32> expected(calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) calls[i](expected[i], source);

    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (const std::int32_t threads : {1, 2, kAllThreads, 3}) {
        callers.emplace_back([&, threads] {
            const TBandScope bands(3);
            const TThreadScope scope(threads);
            for (int round = 0; round < 5; ++round) {
                for (std::size_t i = 0; i < calls.size(); ++i) {
                    TBitmap32 destination;
                    calls[i](destination, source);
                    if (!SameBitmap(expected[i], destination)) ++wrong;
                }
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace orvane
