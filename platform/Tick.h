// Millisecond tick counter: whole milliseconds of a monotonic clock, unsigned 32-bit,
// wrapping to 0 after 2^32 - 1. Differences taken in unsigned arithmetic survive a wrap.
#pragma once

#include <cstdint>

namespace orvane {

std::uint32_t GetTickCount() noexcept;

}  // namespace orvane
