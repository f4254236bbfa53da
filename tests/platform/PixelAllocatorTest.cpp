// Where a bitmap's pixels come from: the default heap buffer, and an allocator of the caller's
// that every reallocation goes through and every buffer returns to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "platform/Bitmap32.h"

namespace orvane {
namespace {

// The buffers the counting allocator has handed out and not had back, with their sizes.
std::vector<std::pair<void*, std::size_t>> gLive;
int gAllocations = 0;
bool gReleaseMismatch = false;

void* CountedAllocate(std::size_t bytes) {
    void* pixels = ::operator new(bytes);
    gLive.emplace_back(pixels, bytes);
    ++gAllocations;
    return pixels;
}

void CountedRelease(void* pixels, std::size_t bytes) noexcept {
    const auto entry = std::find(gLive.begin(), gLive.end(), std::pair{pixels, bytes});
    if (entry == gLive.end()) {
        gReleaseMismatch = true;  // not one of ours, or another size than it was given
        return;
    }
    gLive.erase(entry);
    ::operator delete(pixels);
}

void* RefuseAllocate(std::size_t) {
    throw std::bad_alloc();
}

constexpr TPixelAllocator kCounted{&CountedAllocate, &CountedRelease};

class PixelAllocatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gLive.clear();
        gAllocations = 0;
        gReleaseMismatch = false;
    }
    void TearDown() override {
        EXPECT_TRUE(gLive.empty()) << gLive.size() << " buffers never released";
        EXPECT_FALSE(gReleaseMismatch);
    }
};

TEST_F(PixelAllocatorTest, DefaultBuffersAre64ByteAligned) {
    TBitmap32 bitmap;
    for (const auto& [w, h] : {std::pair{1, 1}, {3, 5}, {17, 3}, {640, 480}}) {
        bitmap.Resize(w, h);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bitmap.Pixels().data()) % 64, 0u)
            << w << "x" << h;
    }
}

TEST_F(PixelAllocatorTest, ResizeAndCopyFromReallocateThroughItAndReturnEveryBuffer) {
    TBitmap32 source;
    source.Resize(4, 4);
    std::fill(source.Pixels().begin(), source.Pixels().end(), 0x11223344u);
    {
        TBitmap32 bitmap;
        bitmap.SetPixelAllocator(kCounted);
        bitmap.Resize(3, 2);
        ASSERT_EQ(gLive.size(), 1u);
        EXPECT_EQ(gLive[0], (std::pair<void*, std::size_t>{bitmap.Pixels().data(), 24}));
        EXPECT_TRUE(std::all_of(bitmap.Pixels().begin(), bitmap.Pixels().end(),
                                [](TColor32 p) { return p == 0; }));

        bitmap.CopyFrom(source);  // a new size: the old buffer goes back first
        ASSERT_EQ(gLive.size(), 1u);
        EXPECT_EQ(gLive[0], (std::pair<void*, std::size_t>{bitmap.Pixels().data(), 64}));
        EXPECT_EQ(bitmap.ReadPixel(3, 3), 0x11223344u);

        bitmap.CopyFrom(source);  // the same size keeps the buffer
        bitmap.Resize(4, 4);
        EXPECT_EQ(gAllocations, 2);

        bitmap.Resize(0, 9);  // nothing to hold: released, nothing allocated
        EXPECT_TRUE(gLive.empty());
        EXPECT_EQ(gAllocations, 2);

        bitmap.Resize(5, 1);
    }
    EXPECT_EQ(gAllocations, 3);  // the fixture checks the last one came back
}

TEST_F(PixelAllocatorTest, ABufferGoesBackWhereItCameFrom) {
    TBitmap32 bitmap;
    bitmap.Resize(2, 2);  // from the default heap
    bitmap.SetPixelAllocator(kCounted);
    EXPECT_EQ(gAllocations, 0);  // the held buffer stays
    bitmap.Resize(3, 3);         // the heap buffer must not reach CountedRelease
    EXPECT_EQ(gAllocations, 1);
    bitmap.SetPixelAllocator({&RefuseAllocate, &CountedRelease});
    // A refused allocation leaves the bitmap empty, the counted buffer released.
    EXPECT_THROW(bitmap.Resize(4, 4), std::bad_alloc);
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_TRUE(gLive.empty());
}

}  // namespace
}  // namespace orvane
