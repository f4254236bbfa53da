// A 32-bit ARGB bitmap: rows contiguous with no gap, top row first, so a pixel pointer
// stepped past the end of a row reaches the start of the next one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "platform/Color.h"

namespace orvane {

// Where a bitmap's pixels live. `allocate` returns room for `bytes` (never 0) or throws
// std::bad_alloc; `release` takes it back with the same count. Any such room serves: the
// rows stay contiguous, and the vector code loads and stores unaligned.
struct TPixelAllocator {
    void* (*allocate)(std::size_t bytes);
    void (*release)(void* pixels, std::size_t bytes) noexcept;
};

class TBitmap32 {
  public:
    using ChangeObserver = std::function<void()>;
    using ObserverId = std::uint64_t;

    TBitmap32() = default;
    TBitmap32(const TBitmap32&) = delete;
    TBitmap32& operator=(const TBitmap32&) = delete;

    std::int32_t Width() const noexcept { return width_; }
    std::int32_t Height() const noexcept { return height_; }
    bool Empty() const noexcept { return width_ == 0 || height_ == 0; }

    // No bounds checks: callers stay inside 0..Width-1, 0..Height-1.
    TColor32* RowPointer(std::int32_t y) noexcept { return PixelPointer(0, y); }
    const TColor32* RowPointer(std::int32_t y) const noexcept { return PixelPointer(0, y); }
    TColor32* PixelPointer(std::int32_t x, std::int32_t y) noexcept {
        return pixels_.get() + Offset(x, y);
    }
    const TColor32* PixelPointer(std::int32_t x, std::int32_t y) const noexcept {
        return pixels_.get() + Offset(x, y);
    }
    std::span<TColor32> Pixels() noexcept { return {pixels_.get(), PixelCount()}; }
    std::span<const TColor32> Pixels() const noexcept { return {pixels_.get(), PixelCount()}; }

    // Real calls on purpose: the per-pixel benchmark exists to time them.
    TColor32 ReadPixel(std::int32_t x, std::int32_t y) const noexcept;
    void WritePixel(std::int32_t x, std::int32_t y, TColor32 color) noexcept;

    // Negative sizes count as 0. The same size keeps every pixel; a new size gets a new,
    // buffer cleared to 0 and the change notification. Throws std::bad_alloc.
    void Resize(std::int32_t width, std::int32_t height);
    // Takes the source's size and pixels, then notifies once.
    void CopyFrom(const TBitmap32& source);

    // Where Resize and CopyFrom take new buffers from; by default 64-byte aligned heap memory.
    // Set it before the bitmap is first sized: a buffer already held stays until the size
    // changes. Tests use it to put an image beside an inaccessible page.
    void SetPixelAllocator(TPixelAllocator allocator) noexcept { allocator_ = allocator; }

    void NotifyChanged();
    ObserverId AddChangeObserver(ChangeObserver observer);
    void RemoveChangeObserver(ObserverId id) noexcept;

  private:
    static constexpr std::size_t kAlignment = 64;
    static void* AllocateAligned(std::size_t bytes) {
        return ::operator new[](bytes, std::align_val_t{kAlignment});
    }
    static void ReleaseAligned(void* pixels, std::size_t) noexcept {
        ::operator delete[](pixels, std::align_val_t{kAlignment});
    }
    // Each buffer goes back to the allocator it came from, whatever is set since.
    struct PixelRelease {
        TPixelAllocator allocator;
        std::size_t bytes;
        void operator()(TColor32* p) const noexcept { allocator.release(p, bytes); }
    };

    std::size_t PixelCount() const noexcept {
        return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    }
    std::ptrdiff_t Offset(std::int32_t x, std::int32_t y) const noexcept {
        return static_cast<std::ptrdiff_t>(y) * width_ + x;
    }
    // Sets the size without notifying; false when the size was already that. A new buffer
    // is cleared to 0 unless the caller overwrites it at once.
    bool SetSize(std::int32_t width, std::int32_t height, bool clear);

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    TPixelAllocator allocator_{&AllocateAligned, &ReleaseAligned};
    std::unique_ptr<TColor32[], PixelRelease> pixels_;
    std::vector<std::pair<ObserverId, ChangeObserver>> observers_;
    ObserverId nextObserverId_ = 1;
};

// Holds the program's source bitmaps; the benchmark uses item 0 only.
class TBitmap32List {
  public:
    explicit TBitmap32List(std::size_t count = 1);
    TBitmap32& Bitmap(std::size_t index) { return *items_.at(index); }
    const TBitmap32& Bitmap(std::size_t index) const { return *items_.at(index); }
    std::size_t Count() const noexcept { return items_.size(); }

  private:
    std::vector<std::unique_ptr<TBitmap32>> items_;
};

// Throws EBitmapError "The source is nil" / "Destination is nil" for an absent bitmap,
// otherwise resizes the destination to the source's size.
void CheckBitmapPair(TBitmap32* destination, const TBitmap32* source);

}  // namespace orvane
