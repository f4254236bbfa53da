/*
 * Pins down the contract of the 32-bit bitmap: packed pixels in row-major order without gaps,
 * sizes that never go below zero, and change notifications sent a known number of times per
 * operation. Most tests fill a bitmap with a pattern, take a snapshot, attach a
 * NotificationCounter, run one operation and compare all three. The counter is attached after the
 * setup, so the setup's own notifications stay out of the count. Colour packing, the pair check,
 * the bitmap list and the tick counter are covered by shorter tests.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/Bitmap32.h"
#include "platform/Color.h"
#include "platform/Errors.h"
#include "platform/Tick.h"

namespace orvane {
namespace {

// Counts change notifications for as long as it lives.
class NotificationCounter {
  public:
    // The callback captures this, so it has to be unregistered before the counter dies. Declare
    // the counter after its bitmap: it is then destroyed first, while the bitmap can still take
    // the removal.
    explicit NotificationCounter(TBitmap32& bitmap)
        : bitmap_(bitmap), id_(bitmap.AddChangeObserver([this] { ++count_; })) {}
    ~NotificationCounter() { bitmap_.RemoveChangeObserver(id_); }
    int count() const noexcept { return count_; }

  private:
    TBitmap32& bitmap_;
    TBitmap32::ObserverId id_;
    int count_ = 0;
};

// Every pixel a different value, so a lost or shifted pixel shows.
void FillPattern(TBitmap32& bitmap, TColor32 seed) {
    // The multiplier is odd, so different values of y * 1000 + x stay different modulo 2^32. That
    // index is unique while the width is at most 1000. With seed 7, pixel (1, 0) becomes
    // 0x01010108.
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
            bitmap.WritePixel(x, y, seed + static_cast<TColor32>(y * 1000 + x) * 0x01010101u);
        }
    }
}

// A copy, so a later comparison is against the old values and not the live buffer.
std::vector<TColor32> Snapshot(const TBitmap32& bitmap) {
    return {bitmap.Pixels().begin(), bitmap.Pixels().end()};
}

TEST(ColorTest, ComponentsSitWhereTheLayoutSays) {
    const TColor32 c = PackARGB(0x80, 0xFF, 0x40, 0x01);
    EXPECT_EQ(c, 0x80FF4001u);
    EXPECT_EQ(AlphaOf(c), 0x80);
    EXPECT_EQ(RedOf(c), 0xFF);
    EXPECT_EQ(GreenOf(c), 0x40);
    EXPECT_EQ(BlueOf(c), 0x01);
    // In memory a pixel is blue, green, red, alpha: the order the lane forms widen.
    std::uint8_t bytes[4];
    // Holds on a little-endian machine, where the lowest byte, blue, comes first.
    std::memcpy(bytes, &c, sizeof c);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x40);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0x80);
}

TEST(Bitmap32Test, ResizeCountsNegativeSizesAsZero) {
    TBitmap32 bitmap;
    bitmap.Resize(4, 3);
    NotificationCounter notes(bitmap);
    // Each side is clamped by itself: -5 x 7 becomes 0 x 7, which is empty yet keeps its height.
    // The next call gives 0 x 0, a different size again, hence two notifications.
    bitmap.Resize(-5, 7);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 7);
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.Pixels().size(), 0u);
    bitmap.Resize(-1, -1);
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_EQ(notes.count(), 2);
    // -3 x -3 is 0 x 0, the size it already has.
    bitmap.Resize(-3, -3);
    EXPECT_EQ(notes.count(), 2);
}

TEST(Bitmap32Test, ResizeToTheSameSizeKeepsPixelsAndStaysSilent) {
    TBitmap32 bitmap;
    bitmap.Resize(5, 4);
    FillPattern(bitmap, 7);
    const auto before = Snapshot(bitmap);
    // Equal contents alone would not show a reallocation; the unchanged address does.
    const TColor32* buffer = bitmap.RowPointer(0);
    NotificationCounter notes(bitmap);
    bitmap.Resize(5, 4);
    EXPECT_EQ(Snapshot(bitmap), before);
    EXPECT_EQ(bitmap.RowPointer(0), buffer);
    EXPECT_EQ(notes.count(), 0);
}

TEST(Bitmap32Test, ResizeToANewSizeNotifiesOnce) {
    TBitmap32 bitmap;
    NotificationCounter notes(bitmap);
    bitmap.Resize(5, 4);
    EXPECT_EQ(notes.count(), 1);
    // Same pixel count, other shape: still a new size.
    bitmap.Resize(4, 5);
    EXPECT_EQ(bitmap.Width(), 4);
    EXPECT_EQ(bitmap.Height(), 5);
    EXPECT_EQ(bitmap.Pixels().size(), 20u);
    EXPECT_EQ(notes.count(), 2);
}

TEST(Bitmap32Test, CopyFromTakesSizeAndPixelsWithOneNotification) {
    TBitmap32 source;
    source.Resize(7, 3);
    FillPattern(source, 0x10203040u);
    TBitmap32 target;
    // A different shape, 18 pixels against 21, so the copy has to resize as well. The resize and
    // the new pixels together must still count as one change.
    target.Resize(2, 9);
    NotificationCounter notes(target);
    target.CopyFrom(source);
    EXPECT_EQ(target.Width(), 7);
    EXPECT_EQ(target.Height(), 3);
    EXPECT_EQ(Snapshot(target), Snapshot(source));
    EXPECT_EQ(notes.count(), 1);

    // Same size: the pixels are replaced and the notification still comes, once.
    FillPattern(source, 0x55u);
    target.CopyFrom(source);
    EXPECT_EQ(Snapshot(target), Snapshot(source));
    EXPECT_EQ(notes.count(), 2);

    // An empty source empties the target.
    const TBitmap32 empty;
    target.CopyFrom(empty);
    EXPECT_EQ(target.Width(), 0);
    EXPECT_EQ(target.Height(), 0);
    EXPECT_EQ(notes.count(), 3);
}

TEST(Bitmap32Test, CopyFromItselfKeepsEverything) {
    TBitmap32 bitmap;
    bitmap.Resize(6, 5);
    FillPattern(bitmap, 3);
    const auto before = Snapshot(bitmap);
    NotificationCounter notes(bitmap);
    // A copy that cleared or reallocated the target first would lose its own source. The
    // notification comes even though nothing differs.
    bitmap.CopyFrom(bitmap);
    EXPECT_EQ(bitmap.Width(), 6);
    EXPECT_EQ(bitmap.Height(), 5);
    EXPECT_EQ(Snapshot(bitmap), before);
    EXPECT_EQ(notes.count(), 1);
}

TEST(Bitmap32Test, PointersStepFromRowEndIntoTheNextRow) {
    TBitmap32 bitmap;
    bitmap.Resize(5, 3);
    FillPattern(bitmap, 1);
    // Rows carry no padding: with width 5, the pixel after (4, 0) is (0, 1).
    EXPECT_EQ(bitmap.PixelPointer(4, 0) + 1, bitmap.RowPointer(1));
    EXPECT_EQ(bitmap.RowPointer(0) + 2 * 5, bitmap.RowPointer(2));
    EXPECT_EQ(bitmap.PixelPointer(3, 2), bitmap.RowPointer(2) + 3);
    // Walking one pointer over the whole bitmap meets every pixel in row-major order.
    const TColor32* p = bitmap.RowPointer(0);
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 5; ++x, ++p) ASSERT_EQ(*p, bitmap.ReadPixel(x, y));
    }
}

TEST(Bitmap32Test, WritePixelAndReadPixelAddressRowMajorPixels) {
    TBitmap32 bitmap;
    bitmap.Resize(4, 3);
    // In a bitmap 4 wide, (3, 1) is index 1 * 4 + 3 = 7. Swapped coordinates would land elsewhere.
    bitmap.WritePixel(3, 1, 0xDEADBEEFu);
    bitmap.WritePixel(0, 2, 0x01020304u);
    EXPECT_EQ(bitmap.ReadPixel(3, 1), 0xDEADBEEFu);
    EXPECT_EQ(bitmap.Pixels()[1 * 4 + 3], 0xDEADBEEFu);
    EXPECT_EQ(*bitmap.PixelPointer(0, 2), 0x01020304u);
    // Writing a pixel is no change notification of its own.
    NotificationCounter notes(bitmap);
    bitmap.WritePixel(1, 1, 0);
    EXPECT_EQ(notes.count(), 0);
}

TEST(Bitmap32Test, ObserversCanBeAddedAndRemoved) {
    TBitmap32 bitmap;
    int first = 0, second = 0;
    const auto a = bitmap.AddChangeObserver([&] { ++first; });
    const auto b = bitmap.AddChangeObserver([&] { ++second; });
    EXPECT_NE(a, b);
    bitmap.NotifyChanged();
    // From here only the second observer hears the changes, so two rounds give counts of 1 and 2.
    bitmap.RemoveChangeObserver(a);
    bitmap.NotifyChanged();
    bitmap.RemoveChangeObserver(a);  // already gone: nothing happens
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);

    // An observer may remove itself while it is being told.
    TBitmap32::ObserverId self = 0;
    int once = 0;
    self = bitmap.AddChangeObserver([&] {
        ++once;
        bitmap.RemoveChangeObserver(self);
    });
    // The second observer must hear both rounds, going from 2 to 4, although another one leaves
    // the list during the first.
    bitmap.NotifyChanged();
    bitmap.NotifyChanged();
    EXPECT_EQ(once, 1);
    EXPECT_EQ(second, 4);
}

TEST(Bitmap32Test, CheckBitmapPairNamesTheMissingBitmapAndSizesTheDestination) {
    TBitmap32 source, destination;
    source.Resize(3, 2);
    // Turns the outcome into text, so that a call that does not throw fails the comparison too.
    auto messageOf = [](TBitmap32* d, const TBitmap32* s) -> std::string {
        try {
            CheckBitmapPair(d, s);
        } catch (const EBitmapError& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(messageOf(&destination, nullptr), "The source is nil");
    // With both missing, the source is the one reported.
    EXPECT_EQ(messageOf(nullptr, nullptr), "The source is nil");
    EXPECT_EQ(messageOf(nullptr, &source), "Destination is nil");

    NotificationCounter notes(destination);
    // The destination goes from 0 x 0 to the source's 3 x 2, which is one change.
    CheckBitmapPair(&destination, &source);
    EXPECT_EQ(destination.Width(), 3);
    EXPECT_EQ(destination.Height(), 2);
    EXPECT_EQ(notes.count(), 1);
    // Already the right size: nothing is reallocated or announced.
    FillPattern(destination, 9);
    const auto before = Snapshot(destination);
    CheckBitmapPair(&destination, &source);
    EXPECT_EQ(Snapshot(destination), before);
    EXPECT_EQ(notes.count(), 1);
}

TEST(Bitmap32ListTest, HoldsOneEmptyBitmapAtItemZero) {
    TBitmap32List list;
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_TRUE(list.Bitmap(0).Empty());
    // An index past the end throws rather than giving a null or a new bitmap.
    EXPECT_THROW(list.Bitmap(1), std::out_of_range);
}

TEST(TickTest, NeverRunsBackwardAndAdvances) {
    std::uint32_t previous = GetTickCount();
    const std::uint32_t start = previous;
    for (int i = 0; i < 100000; ++i) {
        const std::uint32_t now = GetTickCount();
        // Unsigned difference: correct across the 32-bit wrap as well.
        ASSERT_LT(now - previous, 0x80000000u);
        previous = now;
    }
    // The loop may finish within one tick, so a real pause is needed before asking for progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(GetTickCount() - start, 1u);
}

}  // namespace
}  // namespace orvane
