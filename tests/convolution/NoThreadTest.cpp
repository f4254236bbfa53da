// A process that may start no thread at all (its limit on processes is reached): the scheduler
// throws where it would start one, and each call filters every band on its caller instead.
// A program of its own, since the limit cannot be lifted again and must come before the
// scheduler's first thread: the test lowers it in its own process, which CTest starts afresh
// (through the emulator in a cross build, where a death test could not start the program).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <system_error>
#include <thread>
#include <vector>

#include "TestImages.h"
#include "convolution/Kernels.h"
#include "convolution/classic/MMXFixed.h"
#include "convolution/classic/PixelPtr.h"
#include "convolution/dispatch/Threads.h"
#include "convolution/dispatch/Variants.h"

// LeakSanitizer checks at exit from a thread of its own, which this process may not start: in a
// sanitizer build the check runs before the limit, and not again at exit.
extern "C" __attribute__((weak)) void __lsan_do_leak_check();

namespace orvane {
namespace {

TEST(NoThreadToStart, EveryBandIsFilteredOnTheCaller) {
    if (&__lsan_do_leak_check != nullptr) __lsan_do_leak_check();
    // Root is above the limit: the check runs as nobody.
    if (::getuid() == 0) {
        ASSERT_EQ(::setgid(65534), 0);
        ASSERT_EQ(::setuid(65534), 0);
    }
    const rlimit none{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &none), 0);
    ASSERT_THROW(std::thread([] {}).join(), std::system_error)
        << "the limit did not hold: the check would prove nothing";

    const std::vector<std::function<void(TBitmap32&, const TBitmap32&)>> calls = {
        [](TBitmap32& d, const TBitmap32& s) { Convolve3x3(d, s, Filters3x3[1], 9, 0); },
        [](TBitmap32& d, const TBitmap32& s) { ConvolvePreset5x5(d, s, 2, 0); },
        [](TBitmap32& d, const TBitmap32& s) { VariantTable.SharpenProc(d, s); },
        [](TBitmap32& d, const TBitmap32& s) { ConvolvePixelPtr(d, s, Filters3x3[6], 9); },
        [](TBitmap32& d, const TBitmap32& s) { ConvolveMMXFixed(s, d, 0); },
    };
    TBitmap32 source;
    testing::MakeRandom(source, 640, 480, 8);
    for (const auto& call : calls) {
        TBitmap32 one, many;
        call(one, source);
        const TThreadScope threads(4);
        call(many, source);
        EXPECT_TRUE(testing::SameBitmap(one, many));
    }
}

}  // namespace
}  // namespace orvane
