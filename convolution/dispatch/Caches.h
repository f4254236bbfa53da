// The cache the plans weigh an output against (plan::StreamsOutput): the processor's last level,
// or, while a scope lives on the calling thread, the scope's size. Tests take a small one, so
// that small images take the streamed stores.
//
//     {
//         const TCacheScope cache(1);  // every output is larger than this
//         table.Convolve5x5UnitProc(destination, source, kernel, 25);
//     }
#pragma once

#include <cstddef>
#include <cstdint>

#include "convolution/plan/Plan.h"

namespace orvane {

// The scope's size on this thread, else LastLevelCacheBytes() (0 where unknown).
std::size_t CacheBytesForCalls() noexcept;

class TCacheScope {
  public:
    explicit TCacheScope(std::size_t bytes) noexcept;
    ~TCacheScope();
    TCacheScope(const TCacheScope&) = delete;
    TCacheScope& operator=(const TCacheScope&) = delete;

  private:
    std::size_t saved_;
    bool savedSet_;
};

// The output of a call on a source of width x height pixels, for vectors of `vectorBytes`.
plan::TOutputLayout OutputLayoutOf(std::int32_t width, std::int32_t height,
                                   std::size_t vectorBytes) noexcept;

}  // namespace orvane
