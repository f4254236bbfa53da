/*
 * Sizes, fills and copies a 32-bit pixel buffer and tells registered observers when it has
 * changed. Resize and CopyFrom both go through SetSize, which alone replaces the buffer and its
 * dimensions, and they notify only once the pixels are in place. WritePixel notifies nobody, so a
 * caller drawing with it needs NotifyChanged afterwards for observers to hear of it.
 */
#include "platform/Bitmap32.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/Errors.h"

namespace orvane {

TColor32 TBitmap32::ReadPixel(std::int32_t x, std::int32_t y) const noexcept {
    return pixels_[static_cast<std::size_t>(Offset(x, y))];
}

void TBitmap32::WritePixel(std::int32_t x, std::int32_t y, TColor32 color) noexcept {
    pixels_[static_cast<std::size_t>(Offset(x, y))] = color;
}

bool TBitmap32::SetSize(std::int32_t width, std::int32_t height, bool clear) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return false;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(TColor32)) throw std::bad_alloc();
    // Release first so a large resize never holds two buffers at once.
    pixels_.reset();
    // Until a new buffer exists the size must read 0 x 0: if allocate throws, the bitmap is left
    // empty and consistent.
    width_ = height_ = 0;
    if (count != 0) {
        const std::size_t bytes = count * sizeof(TColor32);
        // The allocator and byte count travel with the buffer in its deleter: 3 x 2 pixels take 24
        // bytes, and 24 is passed back on release.
        pixels_ = {static_cast<TColor32*>(allocator_.allocate(bytes)), {allocator_, bytes}};
    }
    width_ = width;
    height_ = height;
    if (clear) std::fill_n(pixels_.get(), count, TColor32{0});
    return true;
}

void TBitmap32::Resize(std::int32_t width, std::int32_t height) {
    if (SetSize(width, height, true)) NotifyChanged();
}

void TBitmap32::CopyFrom(const TBitmap32& source) {
    if (&source != this) {
        SetSize(source.width_, source.height_, false);
        // An empty bitmap may hold no buffer, and memcpy must not be given null pointers even for
        // zero bytes.
        if (PixelCount() != 0) {
            std::memcpy(pixels_.get(), source.pixels_.get(), PixelCount() * sizeof(TColor32));
        }
    }
    NotifyChanged();
}

void TBitmap32::NotifyChanged() {
    // Observers may remove themselves while being told; iterate over a snapshot.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers) observer();
}

TBitmap32::ObserverId TBitmap32::AddChangeObserver(ChangeObserver observer) {
    const ObserverId id = nextObserverId_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void TBitmap32::RemoveChangeObserver(ObserverId id) noexcept {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

TBitmap32List::TBitmap32List(std::size_t count) {
    items_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) items_.push_back(std::make_unique<TBitmap32>());
}

void CheckBitmapPair(TBitmap32* destination, const TBitmap32* source) {
    // Tested first, so two absent bitmaps report the source.
    if (source == nullptr) throw EBitmapError("The source is nil");
    if (destination == nullptr) throw EBitmapError("Destination is nil");
    destination->Resize(source->Width(), source->Height());
}

}  // namespace orvane
