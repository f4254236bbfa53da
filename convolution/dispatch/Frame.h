// The frame every filter starts with: the destination becomes a copy of the source, and the
// filter goes on only when the source is at least as large as the kernel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "convolution/dispatch/Bands.h"
#include "platform/Bitmap32.h"

namespace orvane {

// Returns whether the interior is to be filtered. When it is, and the destination already has
// the source's size, only the border the filter keeps is copied: the filter overwrites every
// interior pixel, so the destination ends exactly as after a full copy, with the same single
// change notification, at a fraction of the memory traffic.
inline bool CopyAndCheckSize(TBitmap32& destination, const TBitmap32& source,
                             std::int32_t kernelSize) {
    const std::int32_t width = source.Width();
    const std::int32_t height = source.Height();
    const bool filtered = width >= kernelSize && height >= kernelSize;
    if (!filtered || destination.Width() != width || destination.Height() != height) {
        destination.CopyFrom(source);
        return filtered;
    }
    const std::int32_t border = kernelSize / 2;
    for (std::int32_t y = 0; y < height; ++y) {
        const TColor32* from = source.RowPointer(y);
        TColor32* to = destination.RowPointer(y);
        if (y < border || y >= height - border) {
            std::copy_n(from, width, to);
        } else {
            std::copy_n(from, border, to);
            std::copy_n(from + width - border, border, to + width - border);
        }
    }
    destination.NotifyChanged();
    return true;
}

// Every slot routine's frame: the destination becomes a copy of the source; where the source is
// at least as large as the kernel, body(band) filters each band of the interior, on the threads
// the caller allows (Threads.h); then, once the last band is done, where the routine notifies on
// its own (the packed forms do), the change notification.
template <int kRadius, class Body>
void FilterFramed(TBitmap32& destination, const TBitmap32& source, bool notify, const Body& body) {
    if (!CopyAndCheckSize(destination, source, 2 * kRadius + 1)) return;
    ForEachBand(kRadius, source.Height() - kRadius, source.Width(), body);
    if (notify) destination.NotifyChanged();
}

}  // namespace orvane

namespace orvane {

// The routines read the source while they write the destination. Handed one bitmap as both,
// they filter from a private copy instead, so the result is the one two bitmaps would give.
template <class Filter>
void FilterFromCopy(const TBitmap32& source, Filter&& filter) {
    TBitmap32 copy;
    copy.CopyFrom(source);
    filter(static_cast<const TBitmap32&>(copy));
}

// The guard every slot's routine runs behind, so that no routine repeats it: one bitmap as
// both destination and source is filtered from a copy; with `kTooNarrow` answering true, the
// image goes to `kNarrow`, the same routine without vectors, instead of `kRoutine`.
template <class Proc>
struct TGuard;

template <class... Args>
struct TGuard<void (*)(TBitmap32&, const TBitmap32&, Args...)> {
    template <auto kRoutine, auto kNarrow, auto kTooNarrow>
    static void Run(TBitmap32& destination, const TBitmap32& source, Args... args) {
        if (&destination == &source) {
            return FilterFromCopy(source, [&](const TBitmap32& copy) {
                Run<kRoutine, kNarrow, kTooNarrow>(destination, copy, args...);
            });
        }
        if constexpr (!std::is_null_pointer_v<decltype(kTooNarrow)>) {
            if (kTooNarrow(source)) return kNarrow(destination, source, args...);
        }
        kRoutine(destination, source, args...);
    }
};

template <auto kRoutine, auto kNarrow = nullptr, auto kTooNarrow = nullptr>
inline constexpr decltype(kRoutine) Guarded =
    &TGuard<decltype(kRoutine)>::template Run<kRoutine, kNarrow, kTooNarrow>;

}  // namespace orvane
