/*
 * Lets a scope override, for its own thread, the cache size that goes into each output layout.
 */
#include "convolution/dispatch/Caches.h"

#include <algorithm>

#include "platform/Bitmap32.h"
#include "platform/Processor.h"

namespace orvane {
namespace {

thread_local std::size_t tCacheBytes = 0;
// A separate flag, because 0 is also a size a scope may set.
thread_local bool tCacheSet = false;

}  // namespace

std::size_t CacheBytesForCalls() noexcept {
    return tCacheSet ? tCacheBytes : LastLevelCacheBytes();
}

// Saving both values lets scopes nest.
TCacheScope::TCacheScope(std::size_t bytes) noexcept : saved_(tCacheBytes), savedSet_(tCacheSet) {
    tCacheBytes = bytes;
    tCacheSet = true;
}

TCacheScope::~TCacheScope() {
    tCacheBytes = saved_;
    tCacheSet = savedSet_;
}

plan::TOutputLayout OutputLayoutOf(std::int32_t width, std::int32_t height,
                                   std::size_t vectorBytes) noexcept {
    // Widened before multiplying: 40000 x 30000 pixels take 4.8 billion bytes, too many for 32
    // bits.
    const auto rowBytes = static_cast<std::size_t>(std::max(width, 0)) * sizeof(TColor32);
    return {rowBytes * static_cast<std::size_t>(std::max(height, 0)), rowBytes, vectorBytes,
            CacheBytesForCalls()};
}

}  // namespace orvane
